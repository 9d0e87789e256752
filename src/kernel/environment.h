// The start-up settings the system reads the way a DOS program does: from the
// environment block that DOS hands the program (its segment in the PSP).
#pragma once
#include <cstdint>

// Copies the value of variable `name` into buf (cut to size - 1 characters and
// terminated). Returns 1 when the variable is set, 0 otherwise (buf then "").
int kern_getenv(const char* name, char* buf, std::uint16_t size);
