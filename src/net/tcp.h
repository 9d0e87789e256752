// TCP's layout of net_buf, its timing constants and the steps that the input,
// output and timer files share.
#pragma once
#include <cstdint>

#include "net/net.h"

// TCP header fields (bytes of net_buf).
constexpr std::uint16_t NET_TCP_SRC_PORT = NET_LINK_HEADER + 20;
constexpr std::uint16_t NET_TCP_DST_PORT = NET_LINK_HEADER + 22;
constexpr std::uint16_t NET_TCP_SEQ = NET_LINK_HEADER + 24;
constexpr std::uint16_t NET_TCP_ACK = NET_LINK_HEADER + 28;
constexpr std::uint16_t NET_TCP_OFFSET = NET_LINK_HEADER + 32;
constexpr std::uint16_t NET_TCP_FLAGS = NET_LINK_HEADER + 33;
constexpr std::uint16_t NET_TCP_WINDOW = NET_LINK_HEADER + 34;
constexpr std::uint16_t NET_TCP_CHECKSUM = NET_LINK_HEADER + 36;
constexpr std::uint16_t NET_TCP_URGENT = NET_LINK_HEADER + 38;
constexpr std::uint16_t NET_TCP_OPTIONS = NET_LINK_HEADER + 40;

constexpr std::uint8_t NET_TCP_FIN = 0x01;
constexpr std::uint8_t NET_TCP_SYN = 0x02;
constexpr std::uint8_t NET_TCP_RST = 0x04;
constexpr std::uint8_t NET_TCP_ACK_FLAG = 0x10;
constexpr std::uint8_t NET_TCP_URG = 0x20;
constexpr std::uint8_t NET_TCP_ECN_BITS = 0xC0;  // ignored when telling a bare SYN

constexpr std::uint8_t NET_TCP_OFFSET_PLAIN = 0x50;      // 20-byte header
constexpr std::uint8_t NET_TCP_OFFSET_WITH_MSS = 0x60;   // 24 bytes: the MSS option follows
constexpr std::uint8_t NET_TCP_OFFSET_WITH_SACK = 0x70;  // 28 bytes: MSS, then two NOPs and SACK-permitted
constexpr std::uint8_t NET_TCP_OFFSET_SACK_BLOCK = 0x80; // 32 bytes: two NOPs and one SACK block
constexpr std::uint16_t NET_TCP_SEGMENT_PLAIN = 40;      // IP and TCP headers, no data
constexpr std::uint16_t NET_TCP_SEGMENT_SYN = 44;        // with the MSS option
constexpr std::uint16_t NET_TCP_SEGMENT_SYN_SACK = 48;   // and SACK-permitted
constexpr std::uint16_t NET_TCP_SEGMENT_SACK_BLOCK = 52;  // an ACK with one SACK block

constexpr std::uint8_t NET_TCP_OPT_END = 0;
constexpr std::uint8_t NET_TCP_OPT_NOP = 1;
constexpr std::uint8_t NET_TCP_OPT_MSS = 2;
constexpr std::uint8_t NET_TCP_OPT_MSS_LEN = 4;
constexpr std::uint8_t NET_TCP_OPT_SACK_PERMITTED = 4;
constexpr std::uint8_t NET_TCP_OPT_SACK_PERMITTED_LEN = 2;
constexpr std::uint8_t NET_TCP_OPT_SACK = 5;
constexpr std::uint8_t NET_TCP_OPT_SACK_BLOCK_LEN = 10;  // one block: its left and right edges

// Retransmission: the timer starts at NET_RTO_TICKS and is reloaded with
// NET_RTO_TICKS << min(retries, NET_RTO_SHIFT_MAX); after NET_MAX_RETRIES
// retransmissions the next expiry gives the connection up.
constexpr std::uint8_t NET_RTO_TICKS = 3;
constexpr std::uint8_t NET_RTO_SHIFT_MAX = 4;
constexpr std::uint8_t NET_MAX_RETRIES = 8;
constexpr std::uint8_t NET_TIME_WAIT_TICKS = 120;
// Segments of ours in flight at most: the second keeps the line busy while the
// first one's acknowledgement comes back.
constexpr std::uint8_t NET_SEGMENTS_IN_FLIGHT = 2;

// No received segment waits more than 100 ms for its acknowledgement: half
// the shortest retransmission time-out a peer may use (200 ms), so that the
// peer's own segment, which took its time on the line too, is never sent
// again for want of it. An answer that takes longer on the line (96 bytes at
// 9600 baud) would hold back the acknowledgement it carries: the
// acknowledgement goes ahead on its own and the data follows at the next
// pass. The link tells its speed (net_link_early_ack_bytes).
constexpr std::uint16_t NET_ACK_WAIT_MAX_MS = 100;

// tcp_input.cpp: the checks, demultiplexing, resets for segments nobody
// wants and passive opens.
void net_tcp_input();
// Answers the segment in net_buf in place with RST+ACK; never a reset.
void net_tcp_reset_reply();
// The options of the peer's SYN: its maximum segment size, capped at ours,
// and whether it takes selective acknowledgements.
void net_tcp_read_mss();
void net_tcp_drop();

// The segment being processed, read once by net_tcp_input.
extern std::uint8_t net_seg_flags;
extern std::uint16_t net_seg_header_len;  // TCP header with its options
extern std::uint16_t net_seg_data_len;
extern std::uint32_t net_seg_seq;
extern std::uint32_t net_seg_ack;
extern std::uint16_t net_seg_window;

// tcp_states.cpp: the steps of a segment for a record in the table.
void net_tcp_connection(NetConn* c);

// tcp_timer.cpp: the periodic work of net_conn.
void net_tcp_timer();

// tcp_kept.cpp: the one out-of-order segment kept. net_tcp_keep keeps the
// segment at net_appdata (net_len bytes, `ahead` bytes past rcv_next of `c`,
// cut to the `room` the window leaves) unless another connection's waits;
// net_tcp_check_kept marks the kept segment for delivery at the next pass once
// rcv_next has reached it (dropping what arrived again); net_tcp_take_kept
// puts it at net_appdata and net_len when it follows rcv_next.
void net_tcp_keep(NetConn* c, std::uint32_t ahead, std::uint16_t room);
void net_tcp_forget_kept(const NetConn* c);  // the record ends or is reused
void net_tcp_check_kept(NetConn* c);
bool net_tcp_take_kept(NetConn* c);
// The kept segment of `c` as a SACK block (sequence numbers of its first byte
// and of the byte after it); false when `c` has none.
bool net_tcp_kept_block(const NetConn* c, std::uint32_t* left, std::uint32_t* right);

// tcp_pass.cpp: the work net_conn left for the stack's next pass.
void net_tcp_pass();

// net.cpp: a free record, or else the one in TIME_WAIT longest; null when
// neither exists.
NetConn* net_take_record();

// tcp_output.cpp: sequence arithmetic on the records' big-endian fields,
// the window we announce and segment output.
void net_advance_rcv(std::uint16_t n);
std::uint32_t net_seq_plus();  // snd_next + unacked of net_conn
// The receive window to announce for net_conn now, from rcv_next and the right
// edge last announced (moved on unless the window is held; never back).
std::uint16_t net_tcp_window();
// For net_conn: flags and data offset as given, net_len already set, numbers,
// ports, addresses and window from the record.
void net_tcp_send(std::uint8_t flags, std::uint8_t offset);
void net_tcp_send_ack();
void net_tcp_send_fin_ack();
void net_tcp_send_rst_ack();
void net_tcp_send_syn(std::uint8_t flags);  // SYN or SYN+ACK, with the MSS option
// A window probe: an ACK one below snd_next, which the peer answers with an
// ACK that carries its current window.
void net_tcp_send_probe();
// Writes the total length and the TCP checksum and completes the IP header.
void net_tcp_finish();
// Puts a FIN in flight after everything sent so far.
void net_tcp_start_fin(std::uint8_t next_state);

// tcp_owner.cpp: the callback dialogue. Every call honours an abort:
// informing calls return true when the owner aborted (the record is then
// closed and the reset built).
bool net_tcp_call_owner(std::uint8_t flags);
void net_tcp_answer();         // calls the owner with net_flags and acts on the answer
// After a time-out: asks the owner again from the oldest byte in flight and
// sends the oldest segment again.
void net_tcp_resend();
void net_tcp_act_on_answer(std::uint8_t reported);  // the same without the call
void net_tcp_send_offered(std::uint8_t reported, bool offered);  // the data offered, or the ACK
// owner.cpp: calls net_conn's owner with net_flags as set; nothing else.
void net_tcp_report();
