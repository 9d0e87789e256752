#!/usr/bin/env python3
"""The POP3 test's mailbox: 23 messages written into MAILDIR/cur, oldest
first, so that the server numbers them 1 to 23 in that order. The newest six
are the ones the e-mail window lists: a 50 KB message of numbered lines, an
HTML-only one, a multipart one with a PDF attachment, one in base64, one in
quoted-printable and one with a UTF-8 subject and sender.
Usage: pop3_maildir.py MAILDIR"""
import os
import sys
from email.message import EmailMessage
from email.policy import SMTP

LONG_LINES = 1384  # "Line 0001: the long message goes on" and CR LF: 50 KB


def long_body():
    return "".join(f"Line {i:04d}: the long message goes on\n" for i in range(1, LONG_LINES + 1))


def plain(n, sender, subject, body):
    m = EmailMessage(policy=SMTP)
    m["From"] = sender
    m["To"] = "ann@pelorax.test"
    m["Subject"] = subject
    m["Date"] = f"Mon, 04 Jan 2027 {n % 24:02d}:00:00 +0000"
    m.set_content(body)
    return m


def messages():
    out = [plain(n, f"Sender {n:02d} <s{n}@example.org>", f"Old message {n:02d}", f"Body of message {n:02d}.\n")
           for n in range(1, 18)]
    out.append(plain(18, "Jürgen Groß <jg@example.de>", "Grüße aus Köln", "Schöne Grüße!\n"))
    qp = plain(19, "Quincy <q@example.org>", "Quoted printable", "")
    qp.set_content("A line broken by a soft break that is long enough to need one, " * 2 + "end.\nCaf\u00e9 ok.\n",
                   cte="quoted-printable")
    out.append(qp)
    b64 = plain(20, "Basil <b@example.org>", "Base64 body", "")
    b64.set_content("This text came in base64.\nSecond line.\n", cte="base64")
    out.append(b64)
    multi = plain(21, "Rita <rita@example.org>", "The report", "Here is the report.\nRita\n")
    multi.add_attachment(bytes(range(256)) * 192, maintype="application", subtype="pdf", filename="report.pdf")
    out.append(multi)
    html = EmailMessage(policy=SMTP)
    html["From"] = "Hannah <h@example.org>"
    html["To"] = "ann@pelorax.test"
    html["Subject"] = "HTML only"
    html.set_content("<html><head><style>p {color: red}</style></head><body><p>Hello <b>bold</b> &amp; "
                     "plain</p><p>Second paragraph</p></body></html>", subtype="html")
    out.append(html)
    out.append(plain(23, "Longo <long@example.org>", "Fifty KB", long_body()))
    return out


def main():
    root = sys.argv[1]
    for d in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    for i, m in enumerate(messages(), start=1):
        data = m.as_bytes(policy=m.policy.clone(linesep="\n"))  # a Maildir keeps bare LFs
        name = f"{1700000000 + i}.M{i}P1.pelorax,S={len(data)}:2,S"
        with open(os.path.join(root, "cur", name), "wb") as f:
            f.write(data)
        os.utime(os.path.join(root, "cur", name), (1700000000 + i, 1700000000 + i))
    print(len(messages()))


if __name__ == "__main__":
    main()
