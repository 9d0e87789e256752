/*
 * Keeps keystrokes in a ring until the BIOS buffer accepts them. A new key bypasses the ring only
 * while it is empty, so it cannot overtake older ones.
 */
#include "host/key_queue.h"

#include "pc/keyboard.h"

namespace {

std::uint16_t host_key_ring[HOST_KEY_QUEUE_SIZE];
int host_key_head;  // oldest keystroke
int host_key_count;

}  // namespace

bool host_key_queue_put(std::uint16_t keystroke) {
  // Straight into the BIOS buffer when nothing waits ahead of this key.
  if (host_key_count == 0 && pc_kbd_push(keystroke)) return true;
  if (host_key_count == HOST_KEY_QUEUE_SIZE) return false;
  // The free slot follows the newest key and wraps: head 4095 with two waiting gives slot 1.
  host_key_ring[(host_key_head + host_key_count) % HOST_KEY_QUEUE_SIZE] = keystroke;
  ++host_key_count;
  return true;
}

int host_key_queue_room() { return HOST_KEY_QUEUE_SIZE - host_key_count; }
int host_key_queue_count() { return host_key_count; }

void host_key_queue_deliver() {
  // A key leaves the ring only after the push has succeeded; the first refusal ends the loop and
  // keeps the order.
  while (host_key_count > 0 && pc_kbd_push(host_key_ring[host_key_head])) {
    host_key_head = (host_key_head + 1) % HOST_KEY_QUEUE_SIZE;
    --host_key_count;
  }
}

void host_key_queue_clear() {
  host_key_head = 0;
  host_key_count = 0;
}
