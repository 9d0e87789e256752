// The escape sequences that terminals send for the cursor, editing and
// function keys. ncurses knows only the forms that TERM's description names;
// a terminal whose TERM says otherwise (a tmux pane that claims xterm, a
// console reached over ssh) sends another form of Home or End, which ncurses
// then hands over byte by byte. The key decoder collects those bytes and asks
// here, so every common form works whatever TERM says.
#pragma once
#include <cstdint>

// Bytes of a sequence after its Escape: the introducer ('[' or 'O'), then at
// most this many parameter bytes, then the final byte.
constexpr int HOST_SEQUENCE_PARAMETERS = 6;

// Whether `c` can follow the Escape as a sequence's introducer.
bool host_sequence_introducer(std::uint32_t c);

// Whether `c` continues the sequence `sequence` (length `length`, introducer
// first) as a parameter byte, rather than ending it.
bool host_sequence_parameter(const char* sequence, int length, std::uint32_t c);

// Whether `c` ends a sequence (a final byte, '@' to '~').
bool host_sequence_final(std::uint32_t c);

// The BIOS keystroke of the whole sequence (introducer, parameters and the
// final byte), modifiers such as Ctrl ignored; 0 for a sequence of a key
// the PC has no keystroke for.
std::uint16_t host_sequence_keystroke(const char* sequence, int length);
