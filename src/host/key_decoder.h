// Terminal keys as BIOS keystrokes (scan code << 8 | character code). The input
// is what ncurses' get_wch reports, a character or a KEY_ code, with the time it
// arrived; there is no terminal behind this module, so tests drive it alone.
//
// Many terminals keep F1 and other function keys for themselves, so Escape
// followed quickly by a digit gives F1-F9 (1-9) and F10 (0). Escape followed
// at once by '[' or 'O' starts a key's escape sequence that ncurses did not
// know for this TERM (host/key_sequences.h): the whole sequence gives its key,
// or nothing for a key the PC lacks. Escape followed by anything else gives
// Escape and then that key; Escape alone, or a sequence left unfinished,
// gives what was typed once the wait is over.
#pragma once
#include <cstdint>

#include "host/key_sequences.h"

struct HostKeyEvent {
  bool function_key;   // get_wch returned KEY_CODE_YES: `code` is a KEY_ value
  std::uint32_t code;  // else a Unicode character
};

// The most one event gives: an unfinished sequence given out as typed (Escape,
// introducer, parameters) and the key that broke it off, which may be the
// three keys of a character's ASCII form ("EUR").
constexpr int HOST_KEYSTROKES_MAX = HOST_SEQUENCE_PARAMETERS + 5;

struct HostKeystrokes {
  int count;
  std::uint16_t keys[HOST_KEYSTROKES_MAX];
};

constexpr std::uint64_t HOST_ESCAPE_WAIT_NS = 500'000'000;
// A terminal sends a sequence in one burst; an introducer later than this
// after the Escape was typed by hand.
constexpr std::uint64_t HOST_SEQUENCE_GAP_NS = 50'000'000;

// Not a BIOS keystroke: Ctrl-\ switches the machine off.
constexpr std::uint16_t HOST_KEY_POWER_OFF = 0xFFFF;

void host_keys_reset();

// The keystrokes that a key event gives at time `now` (nanoseconds).
HostKeystrokes host_keys_feed(HostKeyEvent event, std::uint64_t now);

// The lone Escape or the unfinished sequence, once its wait is over at `now`.
HostKeystrokes host_keys_expire(std::uint64_t now);

// When a waiting Escape (or sequence) must be given out; false when none waits.
bool host_keys_deadline(std::uint64_t* when);
