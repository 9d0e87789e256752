#include "pc/board.h"

#include "pc/bios_data.h"
#include "pc/dos.h"
#include "pc/heap.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/serial_line.h"
#include "pc/timer.h"
#include "pc/uart.h"
#include "pc/vectors.h"

namespace {
PcBoard pc_board;
// What the halt would wait for, as it stood when the system last halted: the
// interrupts taken and the timer's count.
std::uint32_t pc_board_interrupts_seen;
std::uint32_t pc_board_ticks_seen;
}
void pc_power_on(const PcConfig& config, const PcBoard& board) {
  pc_memory_clear();
  pc_kbd_clear();
  pc_timer_reset();
  pc_vectors_reset();
  pc_pic_reset();
  pc_uart_reset();
  pc_serial_reset();
  pc_heap_reset();
  pc_ports_reset();
  pc_dos_reset();
  pc_board = board;
  pc_board_interrupts_seen = pc_interrupts_taken();
  pc_board_ticks_seen = 0;
  pc_pokeb(PC_BDA_SEGMENT, PC_BDA_VIDEO_MODE, config.video_mode);
  pc_pokew(PC_BDA_SEGMENT, PC_BDA_COLUMNS, config.video_mode < 2 ? 40 : 80);
  pc_pokew(PC_BDA_SEGMENT, PC_BDA_PAGE_OFFSET, config.page_offset);
  pc_pokeb(PC_BDA_SEGMENT, PC_BDA_ACTIVE_PAGE, config.active_page);
  pc_pokew(PC_BDA_SEGMENT, PC_BDA_CRT_PORT, config.crt_port);
}

void pc_service_interrupts() {
  if (pc_board.service) pc_board.service();
  pc_dispatch_interrupts();
}

void pc_halt() {
  // The halt waits only after a whole stretch without an interrupt: from the
  // last halt, through the system's pass, to now. An interrupt in that
  // stretch (a byte that completed a frame while the system was deciding to
  // halt, the bytes a wake-up brought, a tick) may have left work the pass did
  // not reach, so the system gets another pass first. A keystroke still in the
  // buffer (the window mover leaves keys there) is work to do now too.
  const std::uint32_t interrupts = pc_interrupts_taken();
  const std::uint32_t ticks = pc_timer_ticks();
  const bool news = interrupts != pc_board_interrupts_seen || ticks != pc_board_ticks_seen;
  pc_board_interrupts_seen = interrupts;
  pc_board_ticks_seen = ticks;
  if (news || pc_kbd_count() > 0) return;
  if (pc_board.halt) pc_board.halt();
  pc_dispatch_interrupts();
}
