/*
 * Ends the program on a fatal configuration error, noting the reason in the door log before the
 * screen and the pause, because nothing after pc::Halt runs.
 */
#include "kit/reading/fatal_stop.h"

#include "kit/console/console.h"
#include "kit/log/door_log.h"
#include "pc/machine/dos.h"

namespace korvex {

namespace {

constexpr uint32_t kReadingPauseMs = 2000;

}  // namespace

std::string FatalStopText(std::string_view message) {
  std::string text = "\a\aERROR: ";
  text += message;
  text += "\r\n\a\a";
  return text;
}

void FatalStop(std::string_view message) {
  NoteDoorEnd(EndReason::kErrorStop, message);
  console::Write(FatalStopText(message));
  console::Delay(kReadingPauseMs);
  pc::Halt(0);
}

}  // namespace korvex
