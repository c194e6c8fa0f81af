// The kit's few dealings with the video BIOS and the environment: the adapter type and character
// height (to hide the text cursor and show it again as a two-line underline), and the probe that
// finds out, once at program start, which multitasker the door runs under.
#pragma once

#include <cstdint>

bool HasEgaOrBetter();
// 0 monochrome, 1 colour graphics adapter, 2 EGA/VGA in a monochrome mode, 3 EGA/VGA in colour.
uint8_t AdapterType();
uint16_t CharacterHeight();
void CursorHide();
void CursorShow();

// Sets Door.Multitasker: 0 none, 1 DESQview, 2 Windows in enhanced mode, 3 OS/2, 4 Windows NT,
// 5 DOS 5 or later.
void ProbeEnvironment();
