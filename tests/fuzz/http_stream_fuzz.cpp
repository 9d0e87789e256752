// A server's answer as the stack hands it to the browser: status line,
// headers and body in segments split anywhere, on the browser's own
// connection, with the HTML parser, the layout and the window behind it.
// Redirects open new connections, which take the rest of the input. Nothing
// may crash, read past the segment received or past net_buf, or leave the
// browser's records unsound; the request offered must always be whole.
// A paused page is read on with Down when the next size byte is odd; when
// it is 0 the server gives up on the paused reader, who presses Down then,
// and the rest of the input answers the Range asked for. The size byte's
// top bits press Page Up, Home or End on a paused page: a screen laid out
// again from the kept bytes, or asked for on a new connection.
// Input: the first byte chooses the segment sizes (with the second byte on),
// the connection's mss and whether acknowledgements ride on the data; the
// rest is the byte stream from the server, every connection's in turn.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "apps/browser/browser_parts.h"
#include "apps/browser/http/http.h"
#include "fuzz_browser.h"
#include "gui/gui.h"
#include "net/net.h"
#include "net/tcp.h"

namespace {

constexpr std::uint16_t FUZZ_ROOM = NET_BUF_SIZE - NET_APPDATA_OFFSET;
constexpr int FUZZ_CONNECTIONS = 12;  // more than the browser follows redirects

// One report of the stack on `conn`, routed to its owner as the stack does;
// `received` bytes of data lie at the start of the application area, and
// nothing after them may be read.
std::uint8_t fuzz_report(NetConn* conn, std::uint8_t flags, std::uint16_t received, std::uint16_t acked = 0) {
  net_conn = conn;
  net_ack_len = acked;
  net_flags = flags;
  net_appdata = net_buf + NET_APPDATA_OFFSET;
  net_len = received;
  net_send_len = 0;
  std::uint8_t* const end = net_appdata + received;
  if (flags & NET_F_NEWDATA) ASAN_POISON_MEMORY_REGION(end, FUZZ_ROOM - received);
  net_tcp_report();
  if (flags & NET_F_NEWDATA) ASAN_UNPOISON_MEMORY_REGION(end, FUZZ_ROOM - received);
  // The stack lets the record go when the owner aborts or the peer closed.
  if ((net_flags & NET_F_ABORT) || (flags & NET_F_CLOSE)) conn->tcp_state = NET_CLOSED;
  // What is offered lies inside the application area and fits a segment.
  if (net_send_len > 0) {
    fuzz_check(net_appdata >= net_buf + NET_APPDATA_OFFSET);
    fuzz_check(net_appdata + net_send_len <= net_buf + NET_BUF_SIZE);
    fuzz_check(net_send_len <= conn->mss);
  }
  return net_flags;
}

// The request as the connection's reports offer it, piece by piece as
// acknowledged: one GET line and headers, ended by an empty line. Every
// line ends with CR LF and holds no other CR or LF; no '#' goes out but in
// the server's own validator sent back as If-Range.
bool fuzz_take_request(NetConn* conn) {
  static std::uint8_t request[FUZZ_ROOM];
  std::uint16_t len = 0;
  std::uint8_t flags = NET_F_CONNECTED;
  std::uint16_t offered = 0;  // acknowledged whole with the next report
  for (int i = 0; i <= FUZZ_ROOM; ++i) {  // one byte a segment at the least
    if (fuzz_report(conn, flags, 0, offered) & (NET_F_ABORT | NET_F_CLOSE)) return false;
    offered = net_send_len;
    if (net_send_len == 0) break;
    fuzz_check(len + net_send_len <= sizeof request);
    std::memcpy(request + len, net_appdata, net_send_len);
    len = static_cast<std::uint16_t>(len + net_send_len);
    flags = NET_F_ACKED;
  }
  fuzz_check(len >= 18 && std::memcmp(request, "GET /", 5) == 0);
  fuzz_check(std::memcmp(request + len - 4, "\r\n\r\n", 4) == 0);
  for (std::uint16_t at = 0; at < len;) {
    const auto* line = request + at;
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(line, '\n', len - at));
    fuzz_check(end != nullptr && end > line && end[-1] == '\r');
    const auto n = static_cast<std::size_t>(end - 1 - line);
    fuzz_check(std::memchr(line, '\r', n) == nullptr);
    if (n < 10 || std::memcmp(line, "If-Range: ", 10) != 0) fuzz_check(std::memchr(line, '#', n) == nullptr);
    at = static_cast<std::uint16_t>(at + n + 2);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_start_browser();
  if (size < 2 || size > 16384) return 0;
  const std::uint8_t config = data[0];
  const std::uint8_t* sizes = data + 1;
  const std::size_t nsizes = size - 1;
  data += 2;
  size -= 2;

  // Every record free, as after a quiet while; the page opened by address.
  std::memset(net_conns, 0, sizeof net_conns);
  net_init();
  const std::uint8_t own[4] = {10, 0, 0, 2};
  std::memcpy(net_hostaddr, own, 4);
  fuzz_act_as_browser();
  browser_follow_link("http://10.0.0.1/fuzz/page.html?q=1#part");

  std::size_t at = 0, k = 0;
  for (int c = 0; c < FUZZ_CONNECTIONS; ++c) {
    NetConn* conn = http_client.conn;
    if (conn == nullptr) break;
    conn->tcp_state = NET_ESTABLISHED;
    conn->mss = static_cast<std::uint16_t>((config & 0x40) ? 1 + (config & 0x3F) * 5 : NET_MSS);
    if (!fuzz_take_request(conn)) break;
    bool open = true;
    while (open && at < size && http_client.conn == conn) {
      std::size_t n = 1 + sizes[k++ % nsizes] % ((config & 0x80) ? 8 : FUZZ_ROOM);
      if (n > size - at) n = size - at;
      if (n > conn->mss) n = conn->mss;
      std::memcpy(net_buf + NET_APPDATA_OFFSET, data + at, n);
      at += n;
      const std::uint8_t flags = static_cast<std::uint8_t>(NET_F_NEWDATA | ((config & 0x20) ? NET_F_ACKED : 0));
      open = !(fuzz_report(conn, flags, static_cast<std::uint16_t>(n)) & (NET_F_ABORT | NET_F_CLOSE));
      fuzz_check(http_client.read.len <= HOLD_SIZE);
      if (http_paused() && sizes[k % nsizes] == 0) {
        fuzz_report(conn, NET_F_CLOSE, 0);
        open = false;
        browser_event_handler(gui_ev_button, &browser_down_button);
        break;
      }
      // A reader who has a screen presses Down now and then: what was kept
      // goes on, or the rest is asked for on a new connection.
      if (http_paused() && (sizes[k % nsizes] & 1)) browser_event_handler(gui_ev_button, &browser_down_button);
      if (http_paused()) {
        const auto key = static_cast<std::uint8_t>(sizes[k % nsizes] >> 6);
        if (key == 1) browser_up();
        if (key == 2) browser_home();
        if (key == 3) browser_end();
      }
    }
    // The server closes (a redirect goes on with the next connection), or
    // the browser gave this connection up.
    if (open && http_client.conn == conn) fuzz_report(conn, NET_F_CLOSE, 0);
    for (int i = 0; i < 2; ++i) kern_pass();
    // The next connection may take the record this one left: it is new while it connects.
    if (http_client.conn == conn && conn->tcp_state != NET_SYN_SENT) break;
  }
  for (int i = 0; i < 3; ++i) kern_pass();
  fuzz_check_records();
  return 0;
}
