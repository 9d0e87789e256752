#include "host/random.h"

#include <sys/random.h>

#include <cerrno>

bool host_random_fill(std::uint8_t* out, std::uint16_t size) {
  std::uint16_t done = 0;
  // A signal may cut a call short; a few tries are plenty.
  for (int attempt = 0; attempt < 16 && done < size; ++attempt) {
    const ssize_t got = getrandom(out + done, size - done, 0);
    if (got > 0) {
      done = static_cast<std::uint16_t>(done + got);
    } else if (got < 0 && errno != EINTR) {
      return false;
    }
  }
  return done == size;
}
