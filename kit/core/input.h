// The input path: waiting for the next key from the caller or the local keyboard, while watching
// the carrier, keeping the status line and the time limit, giving time slices back, and carrying
// out the sysop's function keys (F1 help line, F2 chat, F7/F8 five minutes more or less, F10
// eject).
#pragma once

#include <cstdint>

namespace korvex {

// F2 runs the sysop chat, and the chat reads its keys through ReadKey here: start-up hands the
// chat down to the key wait through this hook. Unset, F2 does nothing.
using SysopChatProcedure = void (*)();
extern SysopChatProcedure SysopChatHook;

// The door program's key read: never 0, and Ctrl-A and Ctrl-N are swallowed.
uint8_t ReadKey();
// One wait for a key from either source. A line feed from the caller right after a carriage
// return counts as nothing, and so does what is left of the terminal's RIP answer.
uint8_t WaitKey();
// Reads one local key into ch, carrying out a function key (ch becomes 0 or the key it gives).
void ReadLocalKey(uint8_t& ch);
// Carries out function key n (1-10).
void SysopKey(uint8_t& ch, int n);
// The F10 message to the caller.
void EjectCaller();
// Runs on every pass while the modem holds the door's output back (the port layer's hold hook):
// the caller's time limit and the sysop's function keys keep working, with nothing sent to the
// caller, whose side takes nothing now. The time-out ends the door without its line end, and
// F10 without its message. F2 and ordinary keys stay in the keyboard buffer for the next wait.
void WhileOutputHeld();

// Ends the run, in order and with a log line, when a key is awaited with neither a keyboard nor
// a caller to press one.
[[noreturn]] void EndWithoutKeyboard();

}  // namespace korvex
