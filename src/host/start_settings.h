// The system's start-up network settings, put into its DOS environment before
// power-on: the addresses given with --ip and --dns, else those the endpoint
// is known to give (user-mode networking's), else none.
#pragma once
#include <string>

#include "host/options.h"

// False with a message in *error when the environment has no room for them.
bool host_start_settings(const HostOptions& options, std::string* error);
