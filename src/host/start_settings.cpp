#include "host/start_settings.h"

#include <cstdint>
#include <cstdio>

#include "pc/dos.h"
#include "pc/dos_settings.h"

namespace {

std::string host_dotted(const std::uint8_t* addr) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", addr[0], addr[1], addr[2], addr[3]);
  return text;
}

bool host_put(const char* name, const std::string& value, std::string* error) {
  // No address counts as success and leaves the variable untouched.
  if (value.empty() || pc_dos_env_set(name, value.c_str())) return true;
  *error = std::string("no room for ") + name + " in the DOS environment";
  return false;
}

}  // namespace

bool host_start_settings(const HostOptions& options, std::string* error) {
  const bool user = options.com1.kind == HostEndpointKind::user;
  const std::string ip = !options.ip.empty() ? options.ip : user ? host_dotted(HOST_USER_PC) : "";
  const std::string dns = !options.dns.empty() ? options.dns : user ? host_dotted(HOST_USER_DNS) : "";
  return host_put(PC_ENV_IP, ip, error) && host_put(PC_ENV_DNS, dns, error) &&
         host_put(PC_ENV_CSLIP, options.cslip ? "1" : "", error);
}
