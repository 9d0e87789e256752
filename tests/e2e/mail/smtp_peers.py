#!/usr/bin/python3
"""Scripted SMTP servers for the mail client's end-to-end test, one port each,
all on ADDRESS: aiosmtpd with handlers that refuse or go silent at one step,
and two raw servers, one that splits every reply across segments and one
that closes after its greeting.

Usage: smtp_peers.py ADDRESS TRANSCRIPT
The split server appends what it hears to TRANSCRIPT, with a line "EARLY ..."
for a command that arrived before the reply it should have waited for.
"""
import asyncio
import socket
import sys

from aiosmtpd.smtp import SMTP

PORTS = {"rcpt550": 2550, "data554": 2554, "mail451": 2451, "silent": 2602, "split": 2600, "close": 2601}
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


class Silent:
    """Takes the message and never gives its verdict."""

    async def handle_DATA(self, server, session, envelope):
        await asyncio.sleep(3600)
        return "250 too late"


def aiosmtpd_server(loop, address, port, handler):
    return loop.create_server(lambda: SMTP(handler, hostname="peer.pelorax.test"), address, port)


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
            if verb == "HELO":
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
        await aiosmtpd_server(loop, address, PORTS["silent"], Silent()),
        await asyncio.start_server(split_server(note), address, PORTS["split"]),
        await asyncio.start_server(close_session, address, PORTS["close"]),
    ]
    print("listening", flush=True)
    await asyncio.gather(*(s.serve_forever() for s in servers))


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], sys.argv[2]))
