#include "pc/bios_video.h"

#include "pc/bios_data.h"
#include "pc/interrupts.h"
#include "pc/memory.h"

bool pc_bios_video(PcRegs& regs) {
  switch (pc_high(regs.ax)) {
    case 0x0F: {  // mode in AL, columns in AH, active page in BH
      const auto mode = pc_peekb(PC_BDA_SEGMENT, PC_BDA_VIDEO_MODE);
      const auto columns = pc_low(pc_peekw(PC_BDA_SEGMENT, PC_BDA_COLUMNS));
      regs.ax = pc_word(columns, mode);
      regs.bx = pc_word(pc_peekb(PC_BDA_SEGMENT, PC_BDA_ACTIVE_PAGE), pc_low(regs.bx));
      return false;
    }
    case 0x02: {  // cursor of page BH to row DH, column DL
      const auto page = static_cast<std::uint8_t>(pc_high(regs.bx) & 7);
      pc_pokew(PC_BDA_SEGMENT, static_cast<std::uint16_t>(PC_BDA_CURSOR_POS + page * 2), regs.dx);
      return page == pc_peekb(PC_BDA_SEGMENT, PC_BDA_ACTIVE_PAGE);
    }
    default:
      return false;
  }
}
