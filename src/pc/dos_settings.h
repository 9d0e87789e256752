// The DOS environment variables through which the machine hands the system
// its start-up network settings, each a dotted quad: the system's own address
// and its DNS server. Unset, the system starts without them.
#pragma once

constexpr const char* PC_ENV_IP = "IP";
constexpr const char* PC_ENV_DNS = "DNS";
// "1": the serial line starts with compressed TCP/IP headers (CSLIP).
constexpr const char* PC_ENV_CSLIP = "CSLIP";
