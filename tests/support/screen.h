// Reading the local screen (video memory) in tests. Positions are 1-based screen positions.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine/video.h"

// The CP437 bytes of a screen row, all 80 of them (trailing blanks kept).
std::string ScreenRow(int row);
// Part of a row: `length` cells from column x.
std::string ScreenText(int x, int row, int length);
uint8_t ScreenAttr(int x, int row);
// Cursor position, 1-based.
int CursorX();
int CursorY();
