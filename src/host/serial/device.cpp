// A real serial device (/dev/ttyUSB0, /dev/ttyS0, ...): raw, no flow
// control, at the speed and framing the system programmed into the UART. The
// UART is watched and the device set again whenever the system reprograms it.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/serial/com1.h"
#include "host/serial/device.h"
#include "host/serial/line.h"
#include "pc/serial_chips.h"
#include "pc/uart.h"

namespace {

struct HostBaud {
  std::uint32_t rate;
  speed_t code;
};

constexpr HostBaud HOST_BAUDS[] = {
    {50, B50},     {75, B75},     {110, B110},   {134, B134},     {150, B150},     {200, B200},
    {300, B300},   {600, B600},   {1200, B1200}, {1800, B1800},   {2400, B2400},   {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// The UART's divisor and line control in one number, to see when they change.
std::uint32_t host_device_uart_settings() {
  // Read from the UART at each call, so a change shows up by comparison with line.device_settings
  // and the UART needs no callback. A divisor of 12 with eight data bits, no parity and one stop
  // bit gives 0x0003000C: the low divisor byte, the high one above it, and the framing bits from
  // bit 16.
  const PcUart* uart = pc_uart_at(HOST_COM1_BASE);
  if (uart == nullptr) return 0;
  return std::uint32_t{uart->dll} | std::uint32_t{uart->dlm} << 8 | (std::uint32_t{uart->lcr} & PC_UART_LCR_FRAMING) << 16;
}

// Starts from the device's present modes, so that what host_device_termios leaves alone stays as
// it was. The settings are recorded before tcsetattr: a change the device refuses is not tried
// again at every pump, only when the UART is next reprogrammed.
bool host_device_apply(HostLine& line, std::uint32_t settings) {
  termios modes{};
  if (tcgetattr(line.fd, &modes) != 0) return false;
  host_device_termios(settings, &modes);
  line.device_settings = settings;
  return tcsetattr(line.fd, TCSANOW, &modes) == 0;
}

void host_device_hangup(HostLine& line) {
  close(line.fd);  // unplugged: the line is dead from now on
  // With -1 here, host_line_from_pc drops what the PC sends and the pump returns at once.
  line.fd = -1;
}

void host_device_wait_on(HostLine& line, HostWait& wait, std::uint64_t) { host_stream_wait_on(line, wait); }

void host_device_pump(HostLine& line, const HostWait& wait, std::uint64_t) {
  if (line.fd < 0) return;
  const std::uint32_t settings = host_device_uart_settings();
  // Compared before any bytes move, so that what this pump writes goes out under the new
  // programming.
  if (settings != line.device_settings) host_device_apply(line, settings);
  host_stream_pump(line, wait, host_device_hangup);
}

// The null `deliver` marks a byte stream: host_line_from_pc then queues the PC's bytes as they are
// and does not decode SLIP.
constexpr HostLineOps HOST_DEVICE_OPS{host_device_wait_on, host_device_pump, nullptr, host_stream_close};

// Takes the error number as an argument, since stat below may overwrite errno. The group hint is
// added only for a refused permission, and only when the device's group has a name.
std::string host_device_open_error(const std::string& path, int error_number) {
  std::string text = "cannot open the serial device " + path + ": " + std::strerror(error_number);
  struct stat status{};
  if ((error_number == EACCES || error_number == EPERM) && stat(path.c_str(), &status) == 0) {
    if (const group* owner = getgrgid(status.st_gid))
      text += std::string(" (is this user in the group '") + owner->gr_name + "'?)";
  }
  return text;
}

}  // namespace

std::uint32_t host_device_baud(std::uint32_t settings) {
  std::uint32_t divisor = settings & 0xFFFF;
  // The UART counts a divisor of 0 as 65536; this also keeps the division below from dividing by
  // zero.
  if (divisor == 0) divisor = 0x10000;
  const std::uint32_t wanted = PC_UART_CLOCK_BAUD / divisor;
  std::uint32_t best = HOST_BAUDS[0].rate;
  for (const HostBaud& baud : HOST_BAUDS) {
    // The values are unsigned, so the smaller is taken from the larger. For a wanted 23040 the
    // distance to 19200 is 3840 and to 38400 it is 15360, so 19200 wins. On a tie the slower rate
    // stays, because only a strictly smaller distance replaces it.
    const auto distance = [wanted](std::uint32_t rate) { return rate > wanted ? rate - wanted : wanted - rate; };
    if (distance(baud.rate) < distance(best)) best = baud.rate;
  }
  return best;
}

void host_device_termios(std::uint32_t settings, termios* modes) {
  cfmakeraw(modes);
  const std::uint32_t lcr = settings >> 16;
  // CSIZE and the parity bits must be cleared first: the new framing is ORed in, and leftovers of
  // the previous one would mix with it.
  modes->c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  // The word-length bits, 0 to 3, index the table of 5 to 8 data bits. CLOCAL makes the terminal
  // layer ignore the carrier line, and CREAD turns the receiver on.
  modes->c_cflag |= sizes[lcr & PC_UART_LCR_WORD] | CLOCAL | CREAD;
  if (lcr & PC_UART_LCR_STOP2) modes->c_cflag |= CSTOPB;
  if (lcr & PC_UART_LCR_PARITY) modes->c_cflag |= PARENB;
  // The UART's even-parity bit clear: odd.
  if ((lcr & PC_UART_LCR_PARITY) && !(lcr & PC_UART_LCR_EVEN)) modes->c_cflag |= PARODD;
  // cfmakeraw clears IXON but not the other two; with IXOFF left on, the driver could put XON and
  // XOFF bytes of its own into the data.
  modes->c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  modes->c_cc[VMIN] = 1;
  modes->c_cc[VTIME] = 0;
  const std::uint32_t rate = host_device_baud(settings);
  for (const HostBaud& baud : HOST_BAUDS) {
    if (baud.rate != rate) continue;
    cfsetispeed(modes, baud.code);
    cfsetospeed(modes, baud.code);
  }
}

bool host_device_open(HostLine& line, std::string*, std::string* error) {
  const std::string& path = line.target.name;
  // O_NONBLOCK keeps the open from waiting for a carrier and later reads and writes from stalling
  // the machine; O_NOCTTY keeps the device from becoming the program's controlling terminal.
  line.fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (line.fd < 0) {
    *error = host_device_open_error(path, errno);
    return false;
  }
  termios modes{};
  if (!isatty(line.fd) || tcgetattr(line.fd, &modes) != 0) {
    *error = path + " is not a serial device (not a terminal)";
    host_stream_close(line);
    return false;
  }
  if (!host_device_apply(line, host_device_uart_settings())) {
    *error = "cannot set the serial device " + path + " raw: " + std::strerror(errno);
    host_stream_close(line);
    return false;
  }
  // Set last: host_line_close acts only when ops is set, so each failure above has to close the
  // descriptor itself.
  line.ops = &HOST_DEVICE_OPS;
  return true;
}
