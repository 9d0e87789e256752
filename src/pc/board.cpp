#include "pc/board.h"

#include "pc/bios_data.h"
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
// The last service let in an interrupt (a byte that ended a frame, a timer
// tick) after the system's pass had looked: it has not been seen yet.
bool pc_board_news;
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
  pc_board = board;
  pc_board_news = false;
  pc_pokeb(PC_BDA_SEGMENT, PC_BDA_VIDEO_MODE, config.video_mode);
  pc_pokew(PC_BDA_SEGMENT, PC_BDA_COLUMNS, config.video_mode < 2 ? 40 : 80);
  pc_pokew(PC_BDA_SEGMENT, PC_BDA_PAGE_OFFSET, config.page_offset);
  pc_pokeb(PC_BDA_SEGMENT, PC_BDA_ACTIVE_PAGE, config.active_page);
  pc_pokew(PC_BDA_SEGMENT, PC_BDA_CRT_PORT, config.crt_port);
}

void pc_service_interrupts() {
  const std::uint32_t taken = pc_interrupts_taken();
  const std::uint32_t ticks = pc_timer_ticks();
  if (pc_board.service) pc_board.service();
  pc_dispatch_interrupts();
  pc_board_news = pc_interrupts_taken() != taken || pc_timer_ticks() != ticks;
}

void pc_halt() {
  // What the halt would wait for has come already: an interrupt since the
  // system last looked, or a keystroke still in the buffer (the window mover
  // leaves keys there). Both are work to do now.
  if (pc_board_news || pc_kbd_count() > 0) {
    pc_board_news = false;
    return;
  }
  if (pc_board.halt) pc_board.halt();
  pc_dispatch_interrupts();
}
