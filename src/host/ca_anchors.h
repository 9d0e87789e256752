// --ca-file: the certificates of a PEM file added to the system's trust
// anchors at start, for private servers and the tests.
#pragma once
#include <string>

// A CA certificate becomes an anchor for the chains it signs; any other
// certificate (a server's own, self-signed) is trusted as that server's
// certificate alone. False, with the reason in *error, for a file that does
// not read as certificates or that holds more than the system has room for.
bool host_ca_add_file(const std::string& path, std::string* error);
