// Terminal settings as `stty -g` prints them (iflag:oflag:cflag:lflag:cc...:cc, in hex), told
// apart flag by flag, so that a test that finds the terminal not given back says what changed:
// "lflag -icanon -echo; cc VMIN 1 -> 0" rather than two strings of hex.
#pragma once

#include <string>

// What changed from `before` to `after`: "-flag" for a flag cleared, "+flag" for one set, and
// every control character that differs. Empty when they are the same; a note when either is
// not a mode stty printed.
std::string DescribeModeChange(const std::string& before, const std::string& after);
