/*
 * Both conversions are empty: the buffer is neither read nor written.
 */
#include "kernel/charset.h"

void cs_to_ascii(char* buffer, std::uint16_t length) {
  (void)buffer;
  (void)length;
}

void cs_from_ascii(char* buffer, std::uint16_t length) {
  (void)buffer;
  (void)length;
}
