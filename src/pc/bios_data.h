// Words and bytes of the BIOS data area (segment 0x0040) that the system or the
// display adapter reads.
#pragma once
#include <cstdint>

constexpr std::uint16_t PC_BDA_SEGMENT = 0x0040;
constexpr std::uint16_t PC_BDA_VIDEO_MODE = 0x0049;     // byte: current video mode
constexpr std::uint16_t PC_BDA_COLUMNS = 0x004A;        // word: text columns
constexpr std::uint16_t PC_BDA_PAGE_OFFSET = 0x004E;    // word: start of the active page
constexpr std::uint16_t PC_BDA_CURSOR_POS = 0x0050;     // 8 words: row << 8 | column, per page
constexpr std::uint16_t PC_BDA_ACTIVE_PAGE = 0x0062;    // byte: active display page
constexpr std::uint16_t PC_BDA_CRT_PORT = 0x0063;       // word: CRT controller base port

constexpr std::uint16_t PC_VIDEO_SEGMENT_COLOUR = 0xB800;
constexpr std::uint16_t PC_VIDEO_SEGMENT_MONO = 0xB000;
constexpr std::uint16_t PC_CRT_PORT_MONO = 0x3B4;
constexpr std::uint16_t PC_CRT_PORT_COLOUR = 0x3D4;
