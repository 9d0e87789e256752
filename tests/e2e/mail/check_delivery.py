#!/usr/bin/python3
"""Compares the messages delivered into a Maildir with what was typed.

Usage: check_delivery.py MAILDIR EXPECTED.json
EXPECTED holds: sender, recipients (the envelope), headers (name to the text
typed), body (the lines typed), charset, zone (the Date header's offset,
"+0100"), count (messages delivered in all, one per recipient and send),
and optionally transfer_encoding (the body's Content-Transfer-Encoding).
Prints one PASS or FAIL line per check and exits non-zero on any failure.
"""
import email
import email.policy
import email.utils
import json
import pathlib
import sys
import time

failures = 0


def check(ok, what, detail=""):
    global failures
    print(("PASS: " if ok else "FAIL: ") + what + ("" if ok else "\n  " + detail))
    failures += 0 if ok else 1


def main(maildir, expected_path):
    expected = json.loads(pathlib.Path(expected_path).read_text())
    files = sorted(pathlib.Path(maildir, "new").glob("*"), key=lambda f: f.stat().st_mtime)
    check(len(files) == expected["count"], "%d messages delivered" % expected["count"], "found %d" % len(files))
    if not files:
        return 1
    messages = [email.message_from_bytes(f.read_bytes(), policy=email.policy.default) for f in files]
    ids = {m["Message-ID"] for m in messages}
    check(len(ids) == expected["count"] // len(expected["recipients"]), "one Message-ID per message sent", str(ids))
    # The last send's copies: one per recipient.
    copies = [m for m in messages if m["Message-ID"] == messages[-1]["Message-ID"]]
    got_rcpts = sorted(m["Delivered-To"] for m in copies)
    check(got_rcpts == sorted(expected["recipients"]), "envelope recipients", str(got_rcpts))
    m = copies[0]
    check(m["Return-Path"] == "<%s>" % expected["sender"], "envelope sender", str(m["Return-Path"]))
    for name, text in expected["headers"].items():
        check(str(m[name]) == text, "header %s as typed" % name, repr(str(m[name])))
    raw = m.as_bytes().decode("utf-8", "replace")
    check("Message-ID: <" in raw and "@" in str(m["Message-ID"]), "a Message-ID", str(m["Message-ID"]))
    check(m["MIME-Version"] == "1.0", "MIME-Version 1.0", str(m["MIME-Version"]))
    check(m.get_content_type() == "text/plain" and m.get_content_charset() == expected["charset"],
          "text/plain in %s" % expected["charset"], str(m["Content-Type"]))
    if "transfer_encoding" in expected:
        check(m["Content-Transfer-Encoding"] == expected["transfer_encoding"],
              "Content-Transfer-Encoding " + expected["transfer_encoding"], str(m["Content-Transfer-Encoding"]))
    date = email.utils.parsedate_to_datetime(m["Date"])
    check(abs(date.timestamp() - time.time()) < 300, "Date is now", str(m["Date"]))
    check(str(m["Date"]).endswith(expected["zone"]), "Date in zone " + expected["zone"], str(m["Date"]))
    body = m.get_content().replace("\r\n", "\n").split("\n")
    if body and body[-1] == "":
        body.pop()
    check(body == expected["body"], "the body line by line", "\n  ".join(repr(line) for line in body))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
