// Instructions per page byte: what the system itself executes, from the first
// SLIP byte of a response to the last screen write, per byte of HTML it
// received, for every page of a corpus of real documentation.
//
// The corpus: the HTML pages of 5 to 250 KB that Debian installs under
// /usr/share/doc for the packages whose pages the browser's end-to-end test
// serves (libffi8, zlib1g-dev, base-passwd, dnsmasq-base), for the servers
// the end-to-end tests run (socat, python3-aiosmtpd) and for valgrind, which
// this benchmark runs under: 64 pages and 2.1 MB with Debian 12's versions
// of them. A directory that is missing is left out with a note; directories
// given on the command line stand in for them all.
//
// The system runs on a test machine with COM1 at full speed to a web server
// in this program: a small TCP peer behind SLIP that answers one GET at a
// time, one segment in flight as the system's window allows. Pages are opened
// as a user opens them, by typing the address and pressing Go. The clock
// moves as it would at 9600 baud, one tick for every 53 bytes towards the
// PC (and, while the line is quiet, one every 200 passes), so the stack's
// periodic work is counted in about its real proportion; the peer answers at
// once, so nothing is retransmitted and every run is the same. The real
// program at 9600 baud makes more passes than this clock lets it
// (bench/page_real.sh counts those, for the report's last table).
//
// Counting is callgrind's: run under valgrind (scripts/bench.sh does), this
// program switches collection on at the first byte of each response and off
// once the page has ended and the system is idle again, and dumps the counts
// per page. What runs in between and is not the system's is the peer, the
// machine model and this program's loop, which reads the status line into a
// fixed buffer and allocates nothing. `--report` then reads the dumps and
// adds up the instructions of the system's own source files (src/ without
// the machine model src/pc/ and the host src/host/) and of the C library
// functions that the system's code calls (memcpy and the like, each call's
// whole cost); what the C library does for anyone else is left out.
//
// Usage: bench_page_instructions [PAGES_DIR...]   (under callgrind)
//        bench_page_instructions --report LIST DUMP... [--real LIST DUMP...]
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else  // without valgrind's header the program runs, but nothing is counted
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/browser/browser.h"
#include "bench/browser_screen.h"
#include "host/serial/slip_codec.h"
#include "kernel/kernel.h"
#include "net/net.h"
#include "packet/packet.h"
#include "pc/board.h"
#include "pc/serial_line.h"
#include "pc/timer.h"
#include "startup.h"

namespace {

constexpr std::uint16_t BENCH_COM1 = 0x3F8;
constexpr std::uint8_t BENCH_PEER[4] = {10, 0, 0, 1};
constexpr std::uint8_t BENCH_OWN[4] = {10, 0, 0, 2};
constexpr std::uint16_t BENCH_MSS = NET_MSS;
constexpr std::size_t BENCH_RESPONSE_MAX = 256 * 1024;
constexpr std::size_t BENCH_RING = 64 * 1024;
constexpr unsigned BENCH_PASSES = 2'000'000;  // per page, far more than any page needs
constexpr unsigned BENCH_QUIET_PASSES = 20;   // idle passes that close a measurement
constexpr unsigned BENCH_BYTES_A_TICK = 53;   // 960 bytes a second, 18.2 ticks a second
constexpr unsigned BENCH_IDLE_TICK_PASSES = 200;
// A bound on Downs a page takes: a screen shows at least a few bytes of HTML,
// so a page that is still not done after one Down for every 8 of its bytes is
// not moving.
constexpr std::size_t BENCH_BYTES_A_DOWN = 8;
constexpr std::uintmax_t BENCH_PAGE_MIN = 5 * 1024, BENCH_PAGE_MAX = 250 * 1024;
constexpr const char* BENCH_CORPUS[] = {
    "/usr/share/doc/libffi8/html",     "/usr/share/doc/zlib1g-dev/examples", "/usr/share/doc/base-passwd",
    "/usr/share/doc/dnsmasq-base",     "/usr/share/doc/socat",               "/usr/share/doc/python3-aiosmtpd/html",
    "/usr/share/doc/valgrind/html",
};
constexpr std::string_view BENCH_MORE = "Down shows more.";

// The web server: fixed buffers only, so that nothing it does while counting
// runs through the C library.
struct BenchServer {
  // Towards the PC: SLIP bytes in a ring.
  std::uint8_t ring[BENCH_RING];
  std::size_t head = 0, tail = 0;
  // From the PC: the frame being received.
  HostSlipDecoder decoder{};

  // The connection.
  std::uint16_t pc_port = 0;
  std::uint32_t pc_next = 0;   // the PC's next sequence number
  std::uint32_t iss = 1000;    // ours
  std::uint32_t acked = 0;     // response bytes the PC acknowledged
  std::uint32_t sent = 0;      // response bytes sent
  std::uint16_t pc_window = BENCH_MSS;
  bool connected = false, answering = false, fin_sent = false, pc_closed = false, ended = false;
  std::size_t body_before = 0;  // body bytes of the page's earlier connections
  char request[400];
  std::size_t request_len = 0;
  std::uint16_t ip_id = 1;

  // The answer: header and body.
  std::uint8_t response[BENCH_RESPONSE_MAX];
  std::size_t response_len = 0, header_len = 0;
  bool first_byte_out = false;  // the response's first SLIP byte has left for the PC

  void answer_with(const std::string& body) {
    std::ostringstream header;
    header << "HTTP/1.0 200 OK\r\nServer: bench\r\nContent-Type: text/html\r\nContent-Length: " << body.size()
           << "\r\n\r\n";
    const std::string h = header.str();
    header_len = h.size();
    response_len = std::min(BENCH_RESPONSE_MAX, h.size() + body.size());
    std::memcpy(response, h.data(), h.size());
    std::memcpy(response + h.size(), body.data(), response_len - h.size());
  }
  void reset_connection() {
    body_before += body_received();
    pc_port = 0;
    acked = sent = 0;
    connected = answering = fin_sent = pc_closed = ended = false;
    request_len = 0;
    first_byte_out = false;
    iss += 100000;
  }
  std::size_t body_received() const { return acked > header_len ? acked - header_len : 0; }
  std::size_t body_total() const { return body_before + body_received(); }

  void put_byte(std::uint8_t b) {
    ring[head] = b;
    head = (head + 1) % BENCH_RING;
  }
  void put_frame(const std::uint8_t* p, std::size_t n) {
    put_byte(SLIP_END);
    for (std::size_t i = 0; i < n; ++i) {
      if (p[i] == SLIP_END) {
        put_byte(SLIP_ESC);
        put_byte(SLIP_ESC_END);
      } else if (p[i] == SLIP_ESC) {
        put_byte(SLIP_ESC);
        put_byte(SLIP_ESC_ESC);
      } else {
        put_byte(p[i]);
      }
    }
    put_byte(SLIP_END);
  }

  // A segment to the PC: `n` response bytes from `offset`.
  void send_segment(std::uint8_t flags, std::uint32_t seq, std::size_t offset, std::size_t n, bool with_mss) {
    std::uint8_t p[20 + 24 + BENCH_MSS];
    const std::size_t tcp_header = with_mss ? 24 : 20;
    const std::size_t total = 20 + tcp_header + n;
    for (std::size_t i = 0; i < 20 + tcp_header; ++i) p[i] = 0;
    p[0] = 0x45;
    put16(p + 2, static_cast<std::uint16_t>(total));
    put16(p + 4, ip_id++);
    p[6] = 0x40;
    p[8] = 64;
    p[9] = 6;
    for (int i = 0; i < 4; ++i) {
      p[12 + i] = BENCH_PEER[i];
      p[16 + i] = BENCH_OWN[i];
    }
    put16(p + 10, static_cast<std::uint16_t>(~ones_sum(p, 20)));
    std::uint8_t* t = p + 20;
    put16(t, 80);
    put16(t + 2, pc_port);
    put32(t + 4, seq);
    put32(t + 8, pc_next);
    t[12] = static_cast<std::uint8_t>((tcp_header / 4) << 4);
    t[13] = flags;
    put16(t + 14, 4096);
    if (with_mss) {
      t[20] = 2;
      t[21] = 4;
      put16(t + 22, BENCH_MSS);
    }
    for (std::size_t i = 0; i < n; ++i) t[tcp_header + i] = response[offset + i];
    const std::size_t tcp_len = tcp_header + n;
    put16(t + 16, static_cast<std::uint16_t>(~ones_sum(t, tcp_len, pseudo_sum(p, PROTO_TCP, tcp_len))));
    put_frame(p, total);
  }

  // Stop and wait: the next segment once everything sent is acknowledged.
  void send_more() {
    if (!answering || ended || sent != acked) return;
    if (sent < response_len) {
      const std::size_t n = std::min<std::size_t>({response_len - sent, BENCH_MSS, pc_window});
      if (n == 0) return;
      send_segment(ACK | PSH, iss + 1 + sent, sent, n, false);
      sent += static_cast<std::uint32_t>(n);
    } else if (!fin_sent) {
      send_segment(FIN | ACK, iss + 1 + sent, 0, 0, false);
      fin_sent = true;
      ended = pc_closed;  // the browser closed first, at the body's end
    }
  }

  void take_segment(const std::uint8_t* p, std::size_t n) {
    if (n < 40 || (p[0] >> 4) != 4 || p[9] != 6) return;
    const std::size_t ihl = (p[0] & 0x0F) * 4u;
    const std::size_t total = std::min<std::size_t>(get16(p + 2), n);
    const std::uint8_t* t = p + ihl;
    const std::size_t off = (t[12] >> 4) * 4u;
    if (total < ihl + off) return;
    const std::uint8_t flags = t[13];
    const std::uint32_t seq = get32(t + 4);
    const std::size_t len = total - ihl - off;
    pc_window = get16(t + 14);
    if (flags & RST) {
      ended = true;
      return;
    }
    if (flags & SYN) {
      reset_connection();
      pc_port = get16(t);
      pc_next = seq + 1;
      connected = true;
      send_segment(SYN | ACK, iss, 0, 0, true);
      return;
    }
    if (!connected || get16(t) != pc_port) return;
    if (flags & ACK) {
      const std::uint32_t ack = get32(t + 8) - (iss + 1);
      if (ack <= sent) acked = std::max(acked, ack);
    }
    bool answer = false;
    if (len > 0 && seq == pc_next) {
      for (std::size_t i = 0; i < len && request_len < sizeof request; ++i) request[request_len++] = static_cast<char>(t[off + i]);
      pc_next += static_cast<std::uint32_t>(len);
      answer = true;
      if (!answering && request_len >= 4 && std::memcmp(request + request_len - 4, "\r\n\r\n", 4) == 0)
        answering = true;
    }
    if (flags & FIN) {
      pc_next += 1;
      answer = true;
      pc_closed = true;
      ended = fin_sent;
    }
    const std::uint32_t before = sent;
    send_more();
    if (answer && sent == before) send_segment(ACK, iss + 1 + sent + (fin_sent ? 1 : 0), 0, 0, false);
  }

  void from_pc(std::uint8_t b) {
    if (host_slip_take(decoder, b)) take_segment(decoder.frame, decoder.length);
  }
};

BenchServer server;
bool counting = false;
unsigned line_bytes = 0, idle_passes = 0;

bool bench_to_pc(void*, std::uint8_t* byte) {
  if (server.tail == server.head) return false;
  // The first byte of the first frame that carries the response: counting starts.
  if (!counting && server.answering && !server.first_byte_out) {
    server.first_byte_out = true;
    counting = true;
    CALLGRIND_TOGGLE_COLLECT;
  }
  *byte = server.ring[server.tail];
  server.tail = (server.tail + 1) % BENCH_RING;
  idle_passes = 0;
  if (++line_bytes % BENCH_BYTES_A_TICK == 0) pc_timer_advance(1);
  return true;
}

bool bench_from_pc(void*, std::uint8_t byte) {
  server.from_pc(byte);
  return true;
}

std::uint64_t bench_now = 0;

void bench_pass() {
  bench_now += 1000;
  pc_serial_run(bench_now);
  kern_pass();
  if (++idle_passes % BENCH_IDLE_TICK_PASSES == 0) pc_timer_advance(1);
}

void bench_keys(std::initializer_list<std::uint16_t> keys) {
  for (const std::uint16_t key : keys) {
    while (!bench_key(key)) bench_pass();
    bench_pass();
  }
}

void bench_type(const std::string& text) {
  for (const char c : text) bench_keys({static_cast<std::uint16_t>(static_cast<unsigned char>(c))});
}

std::string bench_read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the system until the response has ended and the system is idle
// again; then counting stops. Whether it ended in time.
bool bench_until_idle() {
  unsigned quiet = 0, pass = 0;
  for (; pass < BENCH_PASSES && quiet < BENCH_QUIET_PASSES; ++pass) {
    bench_pass();
    // A page that waits for its reader may keep its connection.
    const BenchRowText status = bench_status_row();
    const bool idle = (server.ended || status.view() == BENCH_MORE) && kern_queue_count() == 0 &&
                      server.head == server.tail && bench_page_ended(status.view());
    quiet = idle ? quiet + 1 : 0;
  }
  if (counting) {
    CALLGRIND_TOGGLE_COLLECT;
    counting = false;
  }
  return pass < BENCH_PASSES;
}

// Where a page left the focus: on Stop after a new page, on Down after Down.
bool focus_on_down = false;

// Opens `path` by typing its address and pressing Go; with `whole`, presses
// Down until "Done." too. Prints the page's line for the report: name, body
// bytes received over all its responses, the body's size, the last status.
// False when the page did not end: the run cannot go on then, since a page
// left waiting runs the clock into the screen saver (a blank status line)
// and the next keys would land elsewhere, so every later page would be
// measured wrongly.
bool bench_page(const std::string& name, const std::string& path, const std::string& body, bool whole, bool first) {
  server.answer_with(body);
  server.reset_connection();
  server.body_before = 0;
  // To the address entry: Stop, Go, the entry; or Down, Stop, Go, the entry.
  if (!first) bench_keys({GUI_KEY_DOWN, GUI_KEY_DOWN});
  if (focus_on_down) bench_keys({GUI_KEY_DOWN});
  focus_on_down = false;
  for (std::size_t i = 0; i < BROWSER_ADDRESS_SIZE; ++i) bench_keys({GUI_KEY_BACKSPACE});
  bench_type("10.0.0.1" + path);
  bench_keys({GUI_KEY_ENTER});  // Enter in the entry opens the address
  bool ended = bench_until_idle();
  const std::size_t most_downs = body.size() / BENCH_BYTES_A_DOWN + 1;
  std::size_t downs = 0;
  for (; whole && ended && bench_status_row().view() == BENCH_MORE && downs < most_downs; ++downs) {
    // Down goes on from what was kept, on the same connection or a new one.
    if (!counting) {
      counting = true;
      CALLGRIND_TOGGLE_COLLECT;
    }
    bench_keys(focus_on_down ? std::initializer_list<std::uint16_t>{GUI_KEY_ENTER}
                             : std::initializer_list<std::uint16_t>{GUI_KEY_LEFT, GUI_KEY_ENTER});
    focus_on_down = true;
    ended = bench_until_idle();
  }
  const std::size_t received = server.body_total();
  CALLGRIND_DUMP_STATS_AT(name.c_str());
  // A whole page has been read to its end.
  if (whole && ended && bench_status_row().view() != "Done.") ended = false;
  if (!ended) {
    std::fprintf(stderr, "bench_page_instructions: %s did not end (%zu body bytes, status \"%s\")\n", name.c_str(),
                 received, bench_status().c_str());
    return false;
  }
  std::printf("page %s %zu %zu \"%s\" %zu\n", name.c_str(), received, server.response_len - server.header_len,
              bench_status().c_str(), downs);
  std::fflush(stdout);
  return true;
}

// The corpus's pages: every .html file of 5 to 250 KB below the directories,
// by name relative to the directories' common parent.
struct BenchPage {
  std::filesystem::path file;
  std::string path;  // the address's path, from /
};

std::vector<BenchPage> bench_corpus(const std::vector<std::string>& dirs) {
  std::vector<BenchPage> pages;
  for (const std::string& dir : dirs) {
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
      std::fprintf(stderr, "bench_page_instructions: no %s, its pages left out\n", dir.c_str());
      continue;
    }
    // Under /usr/share/doc the package names the page; a directory of its own
    // (a page tree given on the command line) stands at the root.
    const std::filesystem::path base =
        dir.rfind("/usr/share/doc/", 0) == 0 ? std::filesystem::path("/usr/share/doc") : std::filesystem::path(dir);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".html") continue;
      const std::uintmax_t size = entry.file_size(error);
      if (error || size < BENCH_PAGE_MIN || size > BENCH_PAGE_MAX) continue;
      pages.push_back({entry.path(), "/" + std::filesystem::relative(entry.path(), base).generic_string()});
    }
  }
  std::sort(pages.begin(), pages.end(), [](const BenchPage& a, const BenchPage& b) { return a.path < b.path; });
  return pages;
}

int bench_run(const std::vector<std::string>& dirs) {
  const std::vector<BenchPage> files = bench_corpus(dirs);
  if (files.empty()) {
    std::fprintf(stderr, "bench_page_instructions: no pages of 5 to 250 KB in the corpus\n");
    return 1;
  }
  std::uintmax_t bytes = 0;
  for (const BenchPage& page : files) bytes += std::filesystem::file_size(page.file);
  std::printf("corpus %zu %ju\n", files.size(), bytes);

  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  if (!pc_serial_attach(BENCH_COM1, PcSerialEndpoint{bench_to_pc, bench_from_pc, nullptr}, PC_SERIAL_FULL_SPEED)) {
    std::fprintf(stderr, "bench_page_instructions: no UART at COM1\n");
    return 1;
  }
  startup();
  std::memcpy(net_hostaddr, BENCH_OWN, 4);
  kern_begin();
  bench_pass();
  bench_keys({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_ENTER});  // Programs, "Web browser"
  for (int i = 0; i < 10; ++i) bench_pass();

  bool first = true;
  for (const bool whole : {false, true}) {
    for (const BenchPage& page : files) {
      if (!bench_page((whole ? "whole:" : "first:") + page.path.substr(1), page.path, bench_read(page.file), whole,
                      first))
        return 1;
      first = false;
    }
  }
  return 0;
}

// --- The report ---

constexpr const char* BENCH_PART_SCREEN = "screen drawing";
constexpr const char* BENCH_PART_LIBRARY = "C library, for the system";
// The stack's idle handler runs once in every pass of the kernel's loop.
constexpr std::string_view BENCH_PASS_FUNCTION = "net_idle()";

// Where an instruction's source file puts it; "" when it is not the
// system's. The system's files are known by this tree's own src/ folder (a
// checkout may itself lie below a folder named src); the compiler may name
// them relative to the tree, too.
std::string bench_part(const std::string& file) {
  static const std::string tree_src = PELORAX_SOURCE_DIR "/src/";
  std::string rel;
  if (file.rfind(tree_src, 0) == 0) rel = file.substr(tree_src.size());
  else if (file.rfind("src/", 0) == 0) rel = file.substr(4);
  if (rel.empty() || rel.rfind("pc/", 0) == 0 || rel.rfind("host/", 0) == 0) return "";
  if (rel.rfind("net/", 0) == 0) return "stack, SLIP, UART driver";
  if (rel.rfind("apps/browser/", 0) == 0) return "browser";
  if (rel.rfind("gui/", 0) == 0) return "toolkit";
  if (rel.rfind("screen/", 0) == 0) return BENCH_PART_SCREEN;
  return "kernel and the rest";
}

// Whether a source file is this tree's own (else a compiler's or the C
// library's header).
bool bench_in_tree(const std::string& file) {
  static const std::string tree = PELORAX_SOURCE_DIR "/";
  return file.rfind(tree, 0) == 0 || file.rfind("src/", 0) == 0 || file.rfind("bench/", 0) == 0 ||
         file.rfind("tests/", 0) == 0;
}

// The part of code inlined from `inlined` into a function of `file`: the
// function's, as the inlined code works for it (a text length in the widget
// drawing is drawing), unless it is the machine model's or the host's, which
// stay left out wherever they are inlined.
std::string bench_inlined_part(const std::string& file, const std::string& inlined) {
  if (inlined.empty()) return bench_part(file);
  if (bench_in_tree(inlined) && bench_part(inlined).empty()) return "";
  return bench_part(file);
}

// A shared library's code (the C library, the dynamic loader): counted only
// where the system's code calls it.
bool bench_library(const std::string& object) { return object.find(".so") != std::string::npos; }

// One dump of callgrind: instructions by part of the system, and the page
// it was taken for.
struct BenchDump {
  std::string page;
  std::map<std::string, std::uint64_t> parts;
  std::map<std::string, std::uint64_t> functions;  // the system's, by name
  std::uint64_t passes = 0;                        // of the kernel's loop
  std::uint64_t system() const {
    std::uint64_t n = 0;
    for (const auto& [part, count] : parts) n += count;
    return n;
  }
};

// Reads callgrind's format: the file of each cost line is fl=, the
// function's, or code inlined into it from the latest fi= or fe= after fn=.
// A cost line right after calls= is the call's
// inclusive cost: it counts when the system's code calls into a shared
// library, whose own lines are never counted. Names may be given once with
// an id and later by the id alone; a call's target object is the caller's
// unless cob= names another.
BenchDump bench_parse(const std::string& path) {
  BenchDump dump;
  std::ifstream in(path);
  std::map<std::string, std::string> files, objects, functions;
  auto name_of = [](std::map<std::string, std::string>& names, const std::string& value) {
    if (value.empty() || value[0] != '(') return value;
    const auto close = value.find(')');
    const std::string id = value.substr(0, close + 1);
    if (close + 1 < value.size()) names[id] = value.substr(close + 2);
    return names[id];
  };
  std::string line, fl, fi, ob, fn, part, callee_ob, callee;
  bool have_callee_ob = false;
  enum class Next { own, skip, library } next = Next::own;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const char c = line[0];
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '*') {
      std::istringstream fields(line);
      std::string position;
      std::uint64_t ir = 0;
      fields >> position >> ir;
      if (next == Next::library) {
        dump.parts[BENCH_PART_LIBRARY] += ir;
        dump.functions[callee + " (C library)"] += ir;
      } else if (next == Next::own && !part.empty()) {
        dump.parts[part] += ir;
        dump.functions[fn] += ir;
      }
      next = Next::own;
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      for (const std::string_view trigger : {"desc: Trigger: Client Request: ", "desc: Trigger: dump "})
        if (line.rfind(trigger, 0) == 0) dump.page = line.substr(trigger.size());
      continue;
    }
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "ob") {
      ob = name_of(objects, value);
    } else if (key == "fl") {
      fl = name_of(files, value);
      fi.clear();
    } else if (key == "fi" || key == "fe") {
      fi = name_of(files, value);
    } else if (key == "fn") {
      fn = name_of(functions, value);
      fi.clear();
    } else if (key == "cfn") {
      callee = name_of(functions, value);
    } else if (key == "cob") {
      callee_ob = name_of(objects, value);
      have_callee_ob = true;
    } else if (key == "cfi" || key == "cfl") {
      name_of(files, value);
    } else if (key == "calls") {
      const bool library = bench_library(have_callee_ob ? callee_ob : ob);
      next = !part.empty() && library ? Next::library : Next::skip;
      if (callee == BENCH_PASS_FUNCTION) dump.passes += std::strtoull(value.c_str(), nullptr, 10);
      have_callee_ob = false;
    }
    if (key == "ob" || key == "fl" || key == "fi" || key == "fe" || key == "fn")
      part = bench_library(ob) ? "" : bench_inlined_part(fl, fi);
  }
  return dump;
}

double bench_ratio(std::uint64_t a, std::uint64_t b) { return static_cast<double>(a) / static_cast<double>(b); }

struct BenchRow {
  std::string page;
  std::size_t received = 0, size = 0;
  std::uint64_t instructions = 0, passes = 0;
  double per_byte = 0;
  double drawing = 0;  // the screen drawing's share
  std::string status;
  int downs = 0;
  std::map<std::string, std::uint64_t> parts;
};

// The rows of one kind of measurement, with what went where.
struct BenchKind {
  std::vector<BenchRow> rows;
  std::map<std::string, std::uint64_t> parts, functions;
};

// A run's list: page, body bytes received, body bytes in all, status, Downs.
std::map<std::string, BenchRow> bench_list(const std::string& list) {
  std::map<std::string, BenchRow> listed;
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string word;
    BenchRow row{};
    if (!(fields >> word >> row.page >> row.received >> row.size) || word != "page") continue;
    std::string rest;
    std::getline(fields, rest);
    const auto close = rest.rfind('"');
    row.status = rest.substr(0, close + 1);
    if (close != std::string::npos) row.downs = std::atoi(rest.c_str() + close + 1);
    listed[row.page] = row;
  }
  return listed;
}

// The dumps by kind ("first", "whole"), each row with its list's figures.
std::map<std::string, BenchKind> bench_kinds(const std::string& list, const std::vector<std::string>& dumps) {
  const std::map<std::string, BenchRow> listed = bench_list(list);
  std::map<std::string, BenchKind> kinds;
  for (const std::string& path : dumps) {
    const BenchDump dump = bench_parse(path);
    const auto it = listed.find(dump.page);
    if (it == listed.end() || it->second.received == 0) continue;
    const auto colon = dump.page.find(':');
    BenchKind& kind = kinds[dump.page.substr(0, colon)];
    BenchRow row = it->second;
    row.page = dump.page.substr(colon + 1);
    row.instructions = dump.system();
    row.passes = dump.passes;
    row.parts = dump.parts;
    row.per_byte = bench_ratio(row.instructions, row.received);
    const auto drawing = dump.parts.find(BENCH_PART_SCREEN);
    row.drawing = drawing == dump.parts.end() ? 0 : bench_ratio(drawing->second, row.instructions);
    kind.rows.push_back(row);
    for (const auto& [part, count] : dump.parts) kind.parts[part] += count;
    for (const auto& [name, count] : dump.functions) kind.functions[name] += count;
  }
  return kinds;
}

// One table: every page, median and worst, and where the instructions went;
// with `real`, the real program's figures beside the pages it read.
void bench_table(const char* title, BenchKind kind, const BenchKind* real) {
  std::vector<BenchRow>& rows = kind.rows;
  if (rows.empty()) return;
  std::map<std::string, const BenchRow*> real_rows;
  if (real)
    for (const BenchRow& r : real->rows) real_rows[r.page] = &r;
  std::sort(rows.begin(), rows.end(), [](const BenchRow& a, const BenchRow& b) { return a.page < b.page; });
  std::printf("%s\n", title);
  std::printf("  %-40s %8s %8s %12s %8s %7s %6s %7s  %s\n", "page", "received", "size", "instructions", "per byte",
              "drawing", "Downs", "passes", "status");
  std::uint64_t total = 0;
  std::size_t total_bytes = 0;
  for (const BenchRow& r : rows) {
    std::printf("  %-40s %8zu %8zu %12llu %8.1f %6.1f%% %6d %7llu  %s\n", r.page.c_str(), r.received, r.size,
                static_cast<unsigned long long>(r.instructions), r.per_byte, 100.0 * r.drawing, r.downs,
                static_cast<unsigned long long>(r.passes), r.status.c_str());
    total += r.instructions;
    total_bytes += r.received;
  }
  std::vector<BenchRow> by_cost = rows;
  std::sort(by_cost.begin(), by_cost.end(), [](const BenchRow& a, const BenchRow& b) { return a.per_byte < b.per_byte; });
  const std::size_t m = by_cost.size();
  const double median = m % 2 ? by_cost[m / 2].per_byte : (by_cost[m / 2 - 1].per_byte + by_cost[m / 2].per_byte) / 2;
  std::printf("  %zu pages, %zu bytes: median %.1f instructions per byte, worst page %.1f (%s), all bytes %.1f; goal 300\n",
              m, total_bytes, median, by_cost.back().per_byte, by_cost.back().page.c_str(),
              bench_ratio(total, total_bytes));
  std::printf("  by part of the system:\n");
  for (const auto& [part, count] : kind.parts)
    std::printf("    %-28s %5.1f%%  %6.1f per byte\n", part.c_str(), 100.0 * bench_ratio(count, total),
                bench_ratio(count, total_bytes));
  std::vector<std::pair<std::uint64_t, std::string>> top;
  for (const auto& [name, count] : kind.functions) top.emplace_back(count, name);
  std::sort(top.rbegin(), top.rend());
  std::printf("  the system's busiest functions:\n");
  for (std::size_t i = 0; i < top.size() && i < 10; ++i)
    std::printf("    %5.1f%%  %6.1f per byte  %s\n", 100.0 * bench_ratio(top[i].first, total),
                bench_ratio(top[i].first, total_bytes), top[i].second.c_str());
  if (real_rows.empty()) return;

  // The same pages read by the real program over a paced line.
  std::printf("  the real program at 9600 baud (bench/page_real.sh: nginx over a paced line, counted from Enter to\n"
              "  \"Done.\", Down pressed as each screen came) beside this program's synthetic clock (\"here\"):\n");
  std::printf("    %-40s %8s %10s %10s %8s %8s %7s\n", "page", "received", "per byte", "here", "passes", "here",
              "Downs");
  std::uint64_t real_total = 0, here_total = 0, real_passes = 0, here_passes = 0;
  std::size_t real_bytes = 0, here_bytes = 0;
  std::map<std::string, std::uint64_t> real_parts, here_parts;
  for (const BenchRow& r : rows) {
    const auto it = real_rows.find(r.page);
    if (it == real_rows.end()) continue;
    const BenchRow& x = *it->second;
    std::printf("    %-40s %8zu %10.1f %10.1f %8llu %8llu %7d\n", r.page.c_str(), x.received, x.per_byte, r.per_byte,
                static_cast<unsigned long long>(x.passes), static_cast<unsigned long long>(r.passes), x.downs);
    real_total += x.instructions;
    real_bytes += x.received;
    real_passes += x.passes;
    here_total += r.instructions;
    here_bytes += r.received;
    here_passes += r.passes;
    for (const auto& [part, count] : x.parts) real_parts[part] += count;
    for (const auto& [part, count] : r.parts) here_parts[part] += count;
  }
  if (real_bytes == 0 || here_bytes == 0 || here_passes == 0) return;
  std::printf("    these pages: %.1f instructions per byte in the real program, %.1f here (%.2f times); "
              "the real program made %.2f times the passes\n",
              bench_ratio(real_total, real_bytes), bench_ratio(here_total, here_bytes),
              bench_ratio(real_total, real_bytes) / bench_ratio(here_total, here_bytes),
              bench_ratio(real_passes, here_passes));
  std::printf("    by part, per byte:               real     here\n");
  for (const auto& [part, count] : real_parts)
    std::printf("      %-28s %7.1f  %7.1f\n", part.c_str(), bench_ratio(count, real_bytes),
                bench_ratio(here_parts[part], here_bytes));
}

int bench_report(const std::string& list, const std::vector<std::string>& dumps, const std::string& real_list,
                 const std::vector<std::string>& real_dumps) {
  // "first:" pages were opened with Go alone, "whole:" pages read to "Done."
  // with Down.
  std::map<std::string, BenchKind> kinds = bench_kinds(list, dumps);
  std::map<std::string, BenchKind> real;
  if (!real_list.empty()) real = bench_kinds(real_list, real_dumps);
  if (kinds.empty()) {
    std::fprintf(stderr, "bench_page_instructions: no measured pages\n");
    return 1;
  }
  std::ifstream in(list);
  std::string word;
  std::size_t pages = 0;
  std::uintmax_t bytes = 0;
  if (in >> word >> pages >> bytes && word == "corpus")
    std::printf("corpus: %zu pages of 5 to 250 KB, %ju bytes, HTML from /usr/share/doc\n\n", pages, bytes);
  std::printf("instructions of the system per byte of HTML received, from the first SLIP byte of each\n"
              "response to the last screen write: the system's own code and the C library functions it calls\n"
              "(the machine model, the host, the benchmark's peer and its loop left out)\n\n");
  bench_table("the first screen: the page opened with Go, up to \"Done.\" or a screen of new lines", kinds["first"],
              nullptr);
  std::printf("\n");
  bench_table("the whole page: Go, then Down until \"Done.\" (every response counted, the lines that Down skips too)",
              kinds["whole"], real.count("whole") ? &real["whole"] : nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--report") == 0) {
    std::vector<std::string> dumps, real_dumps;
    std::string real_list;
    for (int i = 3; i < argc; ++i) {
      if (std::strcmp(argv[i], "--real") == 0 && i + 1 < argc) {
        real_list = argv[++i];
        real_dumps.assign(argv + i + 1, argv + argc);
        break;
      }
      dumps.emplace_back(argv[i]);
    }
    return bench_report(argv[2], dumps, real_list, real_dumps);
  }
  std::vector<std::string> dirs(argv + 1, argv + argc);
  if (dirs.empty()) dirs.assign(std::begin(BENCH_CORPUS), std::end(BENCH_CORPUS));
  return bench_run(dirs);
}
