// Keystrokes the BIOS buffer had no room for. They wait here, in order, and
// move into the buffer as the system takes keys out of it: no key is lost.
#pragma once
#include <cstdint>

constexpr int HOST_KEY_QUEUE_SIZE = 4096;

// False only when the queue itself is full; callers stop reading the terminal
// before that (host_key_queue_room), so the terminal holds the rest.
bool host_key_queue_put(std::uint16_t keystroke);
int host_key_queue_room();
int host_key_queue_count();

// Moves waiting keystrokes into the BIOS buffer while it has room.
void host_key_queue_deliver();

void host_key_queue_clear();
