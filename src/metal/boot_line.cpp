#include "metal/boot_line.h"

namespace {
bool metal_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}

int metal_boot_line_apply(const char* line, bool (*set)(const char* name, const char* value)) {
  int taken = 0;
  std::size_t at = 0;
  while (at < METAL_BOOT_LINE_SIZE && line[at] != 0) {
    while (at < METAL_BOOT_LINE_SIZE && metal_space(line[at])) ++at;
    char word[METAL_BOOT_WORD_SIZE];
    std::size_t length = 0;
    bool too_long = false;
    while (at < METAL_BOOT_LINE_SIZE && line[at] != 0 && !metal_space(line[at])) {
      if (length + 1 < sizeof word) word[length++] = line[at];
      else too_long = true;
      ++at;
    }
    word[length] = 0;
    std::size_t equals = 0;
    while (equals < length && word[equals] != '=') ++equals;
    // A name before the '=', and a word that was kept whole.
    if (too_long || equals == 0 || equals == length) continue;
    word[equals] = 0;
    if (set(word, word + equals + 1)) ++taken;
  }
  return taken;
}
