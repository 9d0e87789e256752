#!/usr/bin/env python3
"""Where a transfer's seconds go on the serial line, from a capture at the
far end of the program's line (bench/https_figures.sh with PELORAX_TRACE).

For each TCP connection of the capture it prints the seconds it lasted, the
seconds the line towards the program was busy with it (every segment, the
repeated ones too, at 10 bits a byte plus SLIP's two framing bytes), the
bytes the server sent once and again, and the longest waits between the
program's acknowledgements that moved on. With --segments it lists every
segment: the time, the direction, the sequence number and length counted
from the connection's start, the acknowledgement and the window announced.

Usage: bench/line_trace.py CAPTURE.pcap [--baud 9600] [--segments PORT]
"""
import argparse
import struct


def packets(path):
    data = open(path, "rb").read()
    magic = struct.unpack("<I", data[:4])[0]
    nano = magic == 0xA1B23C4D
    link = struct.unpack("<I", data[20:24])[0]
    at = 24
    while at + 16 <= len(data):
        sec, frac, caplen, _ = struct.unpack("<IIII", data[at:at + 16])
        at += 16
        packet = data[at:at + caplen]
        at += caplen
        if link == 113:  # Linux cooked capture
            packet = packet[16:]
        elif link == 276:  # Linux cooked capture v2
            packet = packet[20:]
        yield sec + frac / (1e9 if nano else 1e6), packet


def segments(path):
    for t, p in packets(path):
        if len(p) < 20 or p[0] >> 4 != 4 or p[9] != 6:
            continue
        ihl = (p[0] & 15) * 4
        total = struct.unpack(">H", p[2:4])[0]
        q = p[ihl:]
        if len(q) < 16:
            continue
        sport, dport, seq, ack, offset, flags, window = struct.unpack(">HHIIBBH", q[:16])
        yield dict(t=t, src=bytes(p[12:16]), sport=sport, dport=dport, seq=seq, ack=ack, flags=flags,
                   window=window, len=total - ihl - (offset >> 4) * 4, total=total)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("capture")
    parser.add_argument("--baud", type=int, default=9600)
    parser.add_argument("--segments", type=int, metavar="PORT", help="list the segments of the program's port PORT")
    args = parser.parse_args()
    conns = {}
    for s in segments(args.capture):
        # The program opens every connection: its port is the one above 1023
        # on the side that sent the SYN.
        key = (s["sport"], s["dport"]) if s["flags"] & 2 and not s["flags"] & 16 else None
        if key is None:
            key = next((k for k in conns if {k[0], k[1]} == {s["sport"], s["dport"]}), None)
        if key is None:
            continue
        conns.setdefault(key, []).append(s)
    line = lambda s: (s["total"] + 2) * 10 / args.baud
    for (port, server_port), segs in sorted(conns.items(), key=lambda kv: kv[1][0]["t"]):
        down = [s for s in segs if s["sport"] == server_port]
        up = [s for s in segs if s["sport"] == port]
        start = {}
        for s in segs:
            if s["flags"] & 2:
                start[s["sport"]] = s["seq"]
        sent = {}
        for s in down:
            if s["len"]:
                sent[s["seq"]] = max(sent.get(s["seq"], 0), s["len"])
        once = sum(sent.values())
        every = sum(s["len"] for s in down)
        acks = [(s["t"], s["ack"]) for s in up if s["flags"] & 16]
        moved = [t for (t, a), (_, b) in zip(acks[1:], acks) if a != b]
        waits = sorted((b - a for a, b in zip(moved, moved[1:])), reverse=True)[:3]
        elapsed = segs[-1]["t"] - segs[0]["t"]
        print(f"port {port} to {server_port}: {elapsed:.2f} s, line to the program busy {sum(map(line, down)):.2f} s, "
              f"from it {sum(map(line, up)):.2f} s; {once} bytes sent once, {every - once} again; "
              f"longest waits between acknowledgements {', '.join(f'{w:.2f}' for w in waits)} s")
        if args.segments != port:
            continue
        t0 = segs[0]["t"]
        for s in segs:
            to_program = s["sport"] == server_port
            mine, theirs = (server_port, port) if to_program else (port, server_port)
            seq = (s["seq"] - start.get(mine, s["seq"])) & 0xFFFFFFFF
            ack = (s["ack"] - start.get(theirs, s["ack"])) & 0xFFFFFFFF if s["flags"] & 16 else 0
            flags = "".join(c for c, bit in zip("FSRPA", (1, 2, 4, 8, 16)) if s["flags"] & bit)
            print(f"{s['t'] - t0:8.3f} {'to  ' if to_program else 'from'} seq {seq:6d} len {s['len']:4d} "
                  f"ack {ack:6d} window {s['window']:5d} {flags}")


if __name__ == "__main__":
    main()
