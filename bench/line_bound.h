// The goodput bound of the serial line at 9600 baud 8N1, from its parts; the
// benchmarks that compare with it take it from here.
//
// The system keeps two segments of the MSS in flight each way. A segment's
// frame takes 578 / 960 s on the line and its acknowledgement 42 / 960 s on
// the way back, so the second segment's frame is still on the line when the
// first one's acknowledgement lets the third leave: the line never waits, and
// every frame of 578 bytes carries 536 of data.
#pragma once
#include "net/net.h"

constexpr double BENCH_LINE_BAUD = 9600;
constexpr double BENCH_LINE_BITS_A_BYTE = 10;  // 8N1: a start bit, 8 data bits, a stop bit
constexpr double BENCH_LINE_BYTES_PER_SECOND = BENCH_LINE_BAUD / BENCH_LINE_BITS_A_BYTE;
constexpr double BENCH_SEGMENT_DATA = NET_MSS;
constexpr double BENCH_IP_TCP_HEADERS = 20 + 20;  // no options once the connection is open
constexpr double BENCH_SLIP_FRAME_ENDS = 2;      // an END before the frame and one after it
constexpr double BENCH_SEGMENT_FRAME = BENCH_SEGMENT_DATA + BENCH_IP_TCP_HEADERS + BENCH_SLIP_FRAME_ENDS;
constexpr double BENCH_ACK_FRAME = BENCH_IP_TCP_HEADERS + BENCH_SLIP_FRAME_ENDS;
constexpr int BENCH_SEGMENTS_IN_FLIGHT = 2;

// Two frames in flight keep the line busy only while a frame outlasts the
// acknowledgement's way back.
static_assert((BENCH_SEGMENTS_IN_FLIGHT - 1) * BENCH_SEGMENT_FRAME >= BENCH_ACK_FRAME);

// Bytes of data a second: 890.3 (848.0 with the 318-byte segments before).
constexpr double BENCH_GOODPUT_BOUND = BENCH_LINE_BYTES_PER_SECOND * BENCH_SEGMENT_DATA / BENCH_SEGMENT_FRAME;

// With compressed headers (CSLIP) a bulk segment's headers take 3 to 5 bytes
// (the change mask, the TCP checksum, a delta or two): 5 are counted, 947.6
// bytes a second.
constexpr double BENCH_CSLIP_HEADERS = 5;
constexpr double BENCH_CSLIP_GOODPUT_BOUND =
    BENCH_LINE_BYTES_PER_SECOND * BENCH_SEGMENT_DATA / (BENCH_SEGMENT_DATA + BENCH_CSLIP_HEADERS + BENCH_SLIP_FRAME_ENDS);
