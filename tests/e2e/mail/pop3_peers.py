#!/usr/bin/env python3
"""Scripted POP3 servers for the e-mail window's end-to-end test, on ADDR:
 1110  offers no STLS (-ERR to it) and writes every line it is sent to
       TRANSCRIPT, so that the test can show no user name or password came;
 1120  agrees to STLS with CERT/KEY, takes any login, lists one message of
       60 KB and closes the connection after its first 4 KB of RETR;
 1130  the same with SELF, a certificate no CA signed.
Usage: pop3_peers.py ADDR TRANSCRIPT CERT KEY SELF"""
import socket
import ssl
import sys
import threading

addr, transcript, cert, key, self_signed = sys.argv[1:6]
log_lock = threading.Lock()

HEADER = b"From: Cutter <cut@example.org>\r\nSubject: Cut short\r\nTo: ann@pelorax.test\r\n\r\n"
LINES = b"".join(b"Cut line %04d of a message cut off\r\n" % i for i in range(1, 1700))


def log(port, line):
    with log_lock, open(transcript, "ab") as f:
        f.write(b"%d %s\n" % (port, line))


def lines(conn):
    buf = b""
    while True:
        while b"\n" not in buf:
            data = conn.recv(1024)
            if not data:
                return
            buf += data
        line, buf = buf.split(b"\n", 1)
        yield line.rstrip(b"\r")


def no_tls(conn):
    conn.sendall(b"+OK plain server ready\r\n")
    for line in lines(conn):
        log(1110, line)
        if line.upper() == b"QUIT":
            conn.sendall(b"+OK bye\r\n")
            return
        conn.sendall(b"-ERR not here\r\n" if line.upper().startswith(b"STLS") else b"-ERR no\r\n")


def closer(conn, chain=cert):
    conn.sendall(b"+OK cutter ready\r\n")
    plain = lines(conn)
    for line in plain:
        if line.upper() == b"STLS":
            conn.sendall(b"+OK begin TLS\r\n")
            break
        conn.sendall(b"-ERR STLS first\r\n")
    else:
        return
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(chain, key)
    tls = context.wrap_socket(conn, server_side=True)
    for line in lines(tls):
        word = line.split(b" ")[0].upper()
        log(1120, word)
        if word in (b"USER", b"PASS"):
            tls.sendall(b"+OK\r\n")
        elif word == b"STAT":
            tls.sendall(b"+OK 1 %d\r\n" % (len(HEADER) + len(LINES)))
        elif word == b"TOP":
            tls.sendall(b"+OK\r\n" + HEADER + b".\r\n")
        elif word == b"RETR":
            tls.sendall(b"+OK\r\n" + HEADER + LINES[:4096])
            tls.close()
            return
        elif word == b"QUIT":
            tls.sendall(b"+OK bye\r\n")
            return
        else:
            tls.sendall(b"-ERR no\r\n")


def serve(port, talk):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((addr, port))
    s.listen(4)
    while True:
        conn, _ = s.accept()

        def run(c=conn):
            try:
                talk(c)
            except (OSError, ssl.SSLError):
                pass
            finally:
                c.close()
        threading.Thread(target=run, daemon=True).start()


threading.Thread(target=serve, args=(1110, no_tls), daemon=True).start()
threading.Thread(target=serve, args=(1130, lambda c: closer(c, self_signed)), daemon=True).start()
serve(1120, closer)
