#!/usr/bin/python3
"""Scripted SMTP servers for the mail client's end-to-end test, one port each,
all on ADDRESS: aiosmtpd with handlers that refuse at one step, and raw
servers: one that splits every reply across segments, one that closes after
its greeting, one that closes before its verdict on the message, an old one
that knows HELO only and keeps what it is sent, and one that judges the
HELO name as a Postfix MX does with smtpd_helo_required,
reject_invalid_helo_hostname and reject_non_fqdn_helo_hostname (Postfix
itself cannot be installed beside OpenSMTPD: both are the machine's mail
transport agent).

Usage: smtp_peers.py ADDRESS TRANSCRIPT
The split server appends what it hears to TRANSCRIPT, with a line "EARLY ..."
for a command that arrived before the reply it should have waited for. The
HELO-only server writes each message it takes to TRANSCRIPT.oldN.eml and its
MAIL command to TRANSCRIPT.old-mail; the HELO-checking one its messages
to TRANSCRIPT.strictN.eml. The aiosmtpd server that offers SMTPUTF8 writes
the envelope of each message it takes to TRANSCRIPT.utf8.json.
"""
import asyncio
import ipaddress
import json
import re
import socket
import sys

from aiosmtpd.smtp import SMTP

PORTS = {"rcpt550": 2550, "data554": 2554, "mail451": 2451, "greylist": 2452, "split": 2600, "close": 2601,
         "verdict_close": 2603, "helo_only": 2502, "helo_checks": 2504, "utf8": 2608}
PAUSE = 0.3  # between the pieces of a split reply: long enough for separate segments


class Rcpt550:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        return "550 5.1.1 <%s>: recipient unknown" % address


class Data554:
    async def handle_DATA(self, server, session, envelope):
        return "554 5.7.1 message refused"


class Mail451:
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        return "451 4.3.0 try again later"


class Greylist:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        return "451 4.7.1 <%s>: greylisted, try again in 5 minutes" % address


class Utf8Keeper:
    """Takes every message and keeps its envelope, addresses decoded from UTF-8."""

    def __init__(self, transcript):
        self.path = transcript + ".utf8.json"

    async def handle_DATA(self, server, session, envelope):
        with open(self.path, "w", encoding="utf-8") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                       "smtp_utf8": envelope.smtp_utf8, "mail_options": envelope.mail_options}, f, ensure_ascii=False)
        return "250 2.0.0 taken"


def aiosmtpd_server(loop, address, port, handler, **options):
    return loop.create_server(lambda: SMTP(handler, hostname="peer.pelorax.test", **options), address, port)


def transcript_writer(path):
    def note(line):
        with open(path, "a") as f:
            f.write(line + "\n")
    return note


def split_server(note):
    async def session(reader, writer):
        writer.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        async def say(*pieces):
            # Between the pieces nothing may arrive: the reply is not whole yet.
            for i, piece in enumerate(pieces):
                writer.write(piece.encode())
                await writer.drain()
                if i + 1 < len(pieces):
                    try:
                        early = await asyncio.wait_for(reader.readline(), PAUSE)
                        note("EARLY " + early.decode(errors="replace").rstrip())
                    except asyncio.TimeoutError:
                        pass

        await say("220-peer.pelorax.test ESMTP\r\n220-", "second line\r\n22", "0 last line\r\n")
        while True:
            line = await reader.readline()
            if not line:
                break
            command = line.decode(errors="replace").rstrip("\r\n")
            note("C: " + command)
            verb = command.split(" ")[0].split(":")[0].upper()
            if verb in ("EHLO", "HELO"):
                await say("250-peer.pelorax.test", " hello\r\n250 pleased to meet you\r\n")
            elif verb in ("MAIL", "RCPT"):
                await say("25", "0 ok\r\n")
            elif verb == "DATA":
                await say("354 end with", " . alone\r\n")
                while True:
                    data = await reader.readline()
                    if not data or data == b".\r\n":
                        break
                    note("D: " + data.decode(errors="replace").rstrip("\r\n"))
                note("END")
                await say("250-2.0.0", " accepted\r\n250 ", "queued\r\n")
            elif verb == "QUIT":
                await say("221 bye\r\n")
                break
            else:
                await say("500 what\r\n")
        writer.close()

    return session


async def read_message(reader):
    """The message after DATA, to the lone dot, with dot-stuffing undone."""
    message = b""
    while True:
        data = await reader.readline()
        if not data or data == b".\r\n":
            return message
        message += data[1:] if data.startswith(b".") else data


def old_server(transcript):
    """Knows HELO only (EHLO is refused), offers no extensions, keeps the messages."""
    count = 0

    async def session(reader, writer):
        nonlocal count

        async def say(text):
            writer.write(text.encode())
            await writer.drain()

        await say("220 old.pelorax.test SMTP\r\n")
        while True:
            line = await reader.readline()
            if not line:
                break
            command = line.decode(errors="replace").rstrip("\r\n")
            verb = command.split(" ")[0].split(":")[0].upper()
            if verb == "HELO":
                await say("250 old.pelorax.test\r\n")
            elif verb == "MAIL":
                with open(transcript + ".old-mail", "a") as f:
                    f.write(command + "\n")
                await say("250 ok\r\n")
            elif verb == "RCPT":
                await say("250 ok\r\n")
            elif verb == "DATA":
                await say("354 go ahead\r\n")
                message = await read_message(reader)
                count += 1
                with open("%s.old%d.eml" % (transcript, count), "wb") as f:
                    f.write(message)
                await say("250 taken\r\n")
            elif verb == "QUIT":
                await say("221 bye\r\n")
                break
            else:
                await say("502 5.5.2 command not recognized\r\n")
        writer.close()

    return session


def helo_name_passes(name):
    """An address literal, or a fully-qualified host name of valid labels."""
    literal = re.fullmatch(r"\[([0-9.]+)\]", name)
    if literal:
        try:
            ipaddress.IPv4Address(literal.group(1))
            return True
        except ValueError:
            return False
    labels = name.rstrip(".").split(".")
    return len(labels) >= 2 and all(re.fullmatch(r"[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?", l) for l in labels)


def helo_checking_server(transcript):
    """As Postfix judges the greeting: the HELO name's verdict comes with the
    reply to RCPT TO (smtpd_delay_reject), MAIL before HELO is refused."""
    count = 0

    async def session(reader, writer):
        nonlocal count
        helo = None

        async def say(text):
            writer.write(text.encode())
            await writer.drain()

        await say("220 mx.pelorax.test ESMTP Postfix\r\n")
        while True:
            line = await reader.readline()
            if not line:
                break
            command = line.decode(errors="replace").rstrip("\r\n")
            verb = command.split(" ")[0].split(":")[0].upper()
            if verb in ("EHLO", "HELO"):
                helo = command[5:].strip()
                if verb == "EHLO":
                    await say("250-mx.pelorax.test\r\n250-PIPELINING\r\n250-SIZE 10240000\r\n250-8BITMIME\r\n"
                              "250 SMTPUTF8\r\n")
                else:
                    await say("250 mx.pelorax.test\r\n")
            elif verb == "MAIL":
                await say("503 5.5.1 Error: send HELO/EHLO first\r\n" if helo is None else "250 2.1.0 Ok\r\n")
            elif verb == "RCPT":
                if not helo_name_passes(helo or ""):
                    await say("504 5.5.2 <%s>: Helo command rejected: need fully-qualified hostname\r\n" % helo)
                else:
                    await say("250 2.1.5 Ok\r\n")
            elif verb == "DATA":
                await say("354 End data with <CR><LF>.<CR><LF>\r\n")
                message = await read_message(reader)
                count += 1
                with open("%s.strict%d.eml" % (transcript, count), "wb") as f:
                    f.write(message)
                await say("250 2.0.0 Ok: queued\r\n")
            elif verb == "QUIT":
                await say("221 2.0.0 Bye\r\n")
                break
            else:
                await say("502 5.5.2 Error: command not recognized\r\n")
        writer.close()

    return session


async def verdict_close_session(reader, writer):
    """Takes the message up to its end and closes instead of its verdict."""
    writer.write(b"220 peer.pelorax.test ESMTP\r\n")
    await writer.drain()
    while True:
        line = await reader.readline()
        if not line:
            break
        if line.upper().startswith(b"DATA"):
            writer.write(b"354 go ahead\r\n")
            await writer.drain()
            while True:
                data = await reader.readline()
                if not data or data == b".\r\n":
                    break
            break
        writer.write(b"250 ok\r\n")
        await writer.drain()
    writer.close()


async def close_session(reader, writer):
    writer.write(b"220 peer.pelorax.test ready\r\n")
    await writer.drain()
    writer.close()


async def main(address, transcript):
    loop = asyncio.get_running_loop()
    note = transcript_writer(transcript)
    servers = [
        await aiosmtpd_server(loop, address, PORTS["rcpt550"], Rcpt550()),
        await aiosmtpd_server(loop, address, PORTS["data554"], Data554()),
        await aiosmtpd_server(loop, address, PORTS["mail451"], Mail451()),
        await aiosmtpd_server(loop, address, PORTS["greylist"], Greylist()),
        await aiosmtpd_server(loop, address, PORTS["utf8"], Utf8Keeper(transcript), enable_SMTPUTF8=True),
        await asyncio.start_server(verdict_close_session, address, PORTS["verdict_close"]),
        await asyncio.start_server(old_server(transcript), address, PORTS["helo_only"]),
        await asyncio.start_server(helo_checking_server(transcript), address, PORTS["helo_checks"]),
        await asyncio.start_server(split_server(note), address, PORTS["split"]),
        await asyncio.start_server(close_session, address, PORTS["close"]),
    ]
    print("listening", flush=True)
    await asyncio.gather(*(s.serve_forever() for s in servers))


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], sys.argv[2]))
