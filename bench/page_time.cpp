// Page time at 9600 baud: seconds from Go to "Done." for a 30 KB page that
// nginx, in a network namespace of this process, sends over COM1 paced at
// 9600 baud 8N1 through TUN, against the line's bound of bytes of page a
// second (bench/line_bound.h derives it).
//
// A page pauses once the page area holds a screen of new lines ("Down shows
// more."), so the 30 KB page for one pass is the zlib manual's example page
// carried in a script element of a page whose text fits one screen: every
// byte still crosses the line and goes through the HTTP client and the
// parser. The example page itself is then read as a user reads it: Down
// pressed as soon as each screen has come, from Go to "Done."; how many
// requests that took and how many body bytes nginx sent for them are counted
// from nginx's log.
//
// Needs root (the namespace) and nginx. Usage: bench_page_time
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/browser/browser.h"
#include "bench/browser_screen.h"
#include "bench/line_bound.h"
#include "e2e_net/more_peers.h"
#include "e2e_net/net_fixture.h"

namespace {

constexpr double BENCH_SECONDS = 150;  // gives up after this long

E2eSystem* bench_system;

// Runs the system until the keyboard buffer is empty again.
void bench_keys(std::initializer_list<std::uint16_t> keys) {
  for (const std::uint16_t key : keys) {
    bench_system->run_until([&] { return bench_key(key); }, 5);
    bench_system->run_until([] { return pc_kbd_count() == 0; }, 5);
    bench_system->run_until([] { return false; }, 0.02);
  }
}

void bench_type(const std::string& text) {
  for (const char c : text) bench_keys({static_cast<std::uint16_t>(static_cast<unsigned char>(c))});
}

std::string bench_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs until the status line says `until` or the transfer has ended
// otherwise; false when it did not say `until`.
bool bench_wait_for(const std::string& until, std::string* status) {
  const bool ended = bench_system->run_until(
      [&] {
        *status = bench_status();
        return *status == until || (bench_page_ended(*status) && *status != until);
      },
      BENCH_SECONDS);
  return ended && *status == until;
}

// From the address entry: what it held removed, the address typed, Enter
// pressed; seconds until the status line says `until`, or -1.
double bench_open(const std::string& address, const std::string& until) {
  for (std::size_t i = 0; i < BROWSER_ADDRESS_SIZE; ++i) bench_keys({GUI_KEY_BACKSPACE});
  bench_type(address);
  const auto start = std::chrono::steady_clock::now();
  bench_keys({GUI_KEY_ENTER});
  std::string status;
  const bool ended = bench_system->run_until(
      [&] {
        status = bench_status();
        return status == until || (bench_page_ended(status) && status != until);
      },
      BENCH_SECONDS);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ended || status != until) {
    std::fprintf(stderr, "bench_page_time: %s ended with \"%s\" after %.1f s\n", address.c_str(), status.c_str(),
                 seconds);
    return -1;
  }
  return seconds;
}

// The page shown read on with Down, pressed as soon as each screen has come,
// until "Done."; the seconds that took, or -1. The focus is on Stop.
double bench_read_on(int* downs) {
  const auto start = std::chrono::steady_clock::now();
  bench_keys({GUI_KEY_LEFT});  // Down
  std::string status = bench_status();
  for (*downs = 0; status == "Down shows more." && *downs < 200; ++*downs) {
    bench_keys({GUI_KEY_ENTER});  // the next screen may come from what was kept, in the same pass
    if (!bench_wait_for("Down shows more.", &status) && status != "Done.") break;
  }
  if (status != "Done.") {
    std::fprintf(stderr, "bench_page_time: reading on ended with \"%s\" after %d Downs\n", status.c_str(), *downs);
    return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Requests for `path` in nginx's log and the body bytes sent for them.
void bench_count_requests(const std::string& log, const std::string& path, int* requests, long* bytes) {
  *requests = 0;
  *bytes = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"GET " + path + " ") == std::string::npos) continue;
    ++*requests;
    const std::size_t end = line.find("\" ", line.find("\"GET "));
    if (end == std::string::npos) continue;
    std::istringstream after(line.substr(end + 2));
    int status = 0;
    long sent = 0;
    after >> status >> sent;
    *bytes += sent;
  }
}

}  // namespace

int main() {
  std::string why;
  if (!e2e_enter_namespace(&why)) {
    std::fprintf(stderr, "bench_page_time: %s\n", why.c_str());
    return 2;
  }
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM, PC_SERIAL_PACED);
  if (!system.running()) return 1;
  bench_system = &system;
  E2eNginx nginx(E2E_KERNEL);
  if (!nginx.running()) {
    std::fprintf(stderr, "bench_page_time: nginx did not start:\n%s\n", nginx.error_log().c_str());
    return 1;
  }
  const std::string example = bench_read(PELORAX_BENCH_PAGES "/zlib/zlib_how.html");
  const std::string page = "<html><head><title>zlib Usage Example</title>\n<script type=\"text/x-example\">\n" +
                           example +
                           "</script></head>\n<body><h2>zlib Usage Example</h2>\n"
                           "<p>The annotated example travels with this page.</p></body></html>\n";
  if (example.empty() || !e2e_write_file(nginx.root() + "/page30k.html", Bytes(page.begin(), page.end())) ||
      !e2e_write_file(nginx.root() + "/zlib_how.html", Bytes(example.begin(), example.end())))
    return 1;

  bench_keys({GUI_KEY_F1, GUI_KEY_RIGHT, GUI_KEY_ENTER});  // Programs, "Web browser"
  const double whole = bench_open("10.0.9.1/page30k.html", "Done.");
  if (whole < 0) return 1;
  bench_keys({GUI_KEY_DOWN, GUI_KEY_DOWN});  // a new page leaves the focus on Stop: Go, the entry
  const double screen = bench_open("10.0.9.1/zlib_how.html", "Down shows more.");
  int downs = 0;
  const double rest = screen >= 0 ? bench_read_on(&downs) : -1;
  int requests = 0;
  long sent = 0;
  bench_count_requests(nginx.access_log(), "/zlib_how.html", &requests, &sent);

  std::printf("page time, nginx to the browser over 9600 baud 8N1 through TUN\n");
  std::printf("  page:                %zu bytes (the zlib example page inside a script element)\n", page.size());
  std::printf("  Go to \"Done.\":       %.2f s\n", whole);
  std::printf("  page bytes a second: %.1f\n", static_cast<double>(page.size()) / whole);
  std::printf("  the line's bound:    %.1f bytes/s, %.2f s for this page\n", BENCH_GOODPUT_BOUND,
              static_cast<double>(page.size()) / BENCH_GOODPUT_BOUND);
  std::printf("  ratio to the bound:  %.3f\n", static_cast<double>(page.size()) / whole / BENCH_GOODPUT_BOUND);
  if (screen >= 0)
    std::printf("  the example page itself (%zu bytes), Go to its first screen (\"Down shows more.\"): %.2f s\n",
                example.size(), screen);
  if (rest >= 0) {
    std::printf("  the example page read to \"Done.\" with Down at once after each screen: %.2f s, %d Downs\n",
                screen + rest, downs);
    std::printf("    against one pass of the 30 KB page:  %.2f\n", (screen + rest) / whole);
    std::printf("    requests: %d, body bytes sent: %ld (%.2f times the page)\n", requests, sent,
                static_cast<double>(sent) / static_cast<double>(example.size()));
  }
  return 0;
}
