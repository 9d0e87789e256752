// The BIOS video service (0x10) over the BIOS data area: 0x0F tells the mode,
// the columns and the active page, 0x02 sets a page's cursor. Both machines
// serve it from the data area; a real adapter also shows the cursor.
#pragma once

struct PcRegs;

// Serves the call in `regs`. True when it moved the cursor of the active page,
// which a machine with a CRT controller must then show where the data area
// now says.
bool pc_bios_video(PcRegs& regs);
