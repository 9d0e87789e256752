// A pseudo-terminal for an external SLIP peer. Its terminal side is set raw
// (a cooked one turns 0x0A into 0x0D 0x0A, takes 0x03 as an interrupt, and so
// on) and held open here, so that the line does not hang up while no peer has
// it open.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "host/serial/line.h"
#include "host/signals.h"

namespace {

// The symbolic link made for the pty, removed on every way out: when the line
// closes, at exit, and from a signal handler (so a plain array, and unlink).
char host_pty_link[PATH_MAX];

void host_pty_remove_link() {
  if (host_pty_link[0] == '\0') return;
  unlink(host_pty_link);
  host_pty_link[0] = '\0';
}

void host_pty_close(HostLine& line) {
  host_pty_remove_link();
  host_stream_close(line);
}

void host_pty_hangup(HostLine& line) {
  // Only when the master itself fails: the held side keeps it open otherwise.
  close(line.fd);
  line.fd = -1;
}

void host_pty_wait_on(HostLine& line, HostWait& wait, std::uint64_t) { host_stream_wait_on(line, wait); }
void host_pty_pump(HostLine& line, const HostWait& wait, std::uint64_t) { host_stream_pump(line, wait, host_pty_hangup); }

constexpr HostLineOps HOST_PTY_OPS{host_pty_wait_on, host_pty_pump, nullptr, host_pty_close};

bool host_pty_fail(HostLine& line, const char* what, std::string* error) {
  *error = std::string("cannot make a pseudo-terminal: ") + what + ": " + std::strerror(errno);
  host_stream_close(line);
  return false;
}

// A link at `path` to `target`; an old link there is replaced, anything else is kept.
bool host_pty_make_link(const std::string& path, const char* target, std::string* error) {
  struct stat status{};
  if (lstat(path.c_str(), &status) == 0) {
    if (!S_ISLNK(status.st_mode)) {
      *error = "cannot link the pseudo-terminal to " + path + ": something that is not a link is there";
      return false;
    }
    unlink(path.c_str());
  }
  if (path.size() >= sizeof host_pty_link) {
    *error = "cannot link the pseudo-terminal to " + path + ": the path is too long";
    return false;
  }
  if (symlink(target, path.c_str()) != 0) {
    *error = "cannot link the pseudo-terminal to " + path + ": " + std::strerror(errno);
    return false;
  }
  std::memcpy(host_pty_link, path.c_str(), path.size() + 1);
  static bool registered;
  if (!registered) std::atexit(host_pty_remove_link);
  registered = true;
  host_signals_add_cleanup(host_pty_remove_link);
  return true;
}

}  // namespace

bool host_pty_open(HostLine& line, std::string* notice, std::string* error) {
  line.fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line.fd < 0) return host_pty_fail(line, "posix_openpt", error);
  if (grantpt(line.fd) != 0) return host_pty_fail(line, "grantpt", error);
  if (unlockpt(line.fd) != 0) return host_pty_fail(line, "unlockpt", error);
  const char* path = ptsname(line.fd);
  if (path == nullptr) return host_pty_fail(line, "ptsname", error);
  const std::string terminal = path;
  line.held_fd = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line.held_fd < 0) return host_pty_fail(line, terminal.c_str(), error);
  termios modes{};
  if (tcgetattr(line.held_fd, &modes) != 0) return host_pty_fail(line, "tcgetattr", error);
  cfmakeraw(&modes);
  modes.c_cflag |= CLOCAL | CREAD;
  if (tcsetattr(line.held_fd, TCSANOW, &modes) != 0) return host_pty_fail(line, "tcsetattr", error);
  if (fcntl(line.fd, F_SETFL, fcntl(line.fd, F_GETFL) | O_NONBLOCK) != 0) return host_pty_fail(line, "fcntl", error);
  if (!line.target.name.empty() && !host_pty_make_link(line.target.name, terminal.c_str(), error)) {
    host_stream_close(line);
    return false;
  }
  line.ops = &HOST_PTY_OPS;
  *notice = "COM1 is the pseudo-terminal " + terminal;
  if (!line.target.name.empty()) *notice += " (linked as " + line.target.name + ")";
  return true;
}
