#!/usr/bin/python3
"""The SMTP servers of the submission test, on ADDRESS, with aiosmtpd:

- the relay (port 2525): dovecot's submission service hands it what it takes;
  it keeps each message as DIR/relayed/N.eml and its envelope as N.json;
- the same on port 25, for a message sent straight to it in the clear;
- a submission server that offers no STARTTLS but AUTH PLAIN and LOGIN in the
  clear (port 2587), as a careless one would: a client that logs in there
  gives its password away. Every AUTH it hears is noted in DIR/clear-auth.

Usage: submission_peers.py ADDRESS DIR
"""
import asyncio
import json
import os
import sys

from aiosmtpd.smtp import SMTP, AuthResult


class Keeper:
    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".json", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, f)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        return "250 2.0.0 kept as %d" % self.count


class ClearAuth:
    """Takes any login, in the clear, and notes that one was tried."""

    def __init__(self, path):
        self.path = path

    def __call__(self, server, session, envelope, mechanism, auth_data):
        with open(self.path, "a") as f:
            f.write(mechanism + "\n")
        return AuthResult(success=True)


async def main(address, folder):
    loop = asyncio.get_running_loop()
    keeper = Keeper(os.path.join(folder, "relayed"))

    def smtp(**options):
        return lambda: SMTP(keeper, hostname="relay.brs.test", **options)

    servers = [
        await loop.create_server(smtp(), address, 2525),
        await loop.create_server(smtp(), address, 25),
        await loop.create_server(smtp(authenticator=ClearAuth(os.path.join(folder, "clear-auth")),
                                      auth_require_tls=False), address, 2587),
    ]
    print("listening", flush=True)
    await asyncio.gather(*(s.serve_forever() for s in servers))


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], sys.argv[2]))
