/*
 * Collects what is known about a call as it runs and turns it into single text lines for the
 * machine's log writer. One shared state record holds the start time, the configured path, the
 * start flag and the noted end reason, so calls made far apart can build on each other. The clock
 * has to be started first, because the closing line computes its duration from it. The closing
 * line weighs the noted reason against the exit code, the signal and the door state before it
 * settles on one cause.
 */
#include "kit/log/door_log.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "kit/state/door_state.h"
#include "pc/codec/cp437.h"
#include "pc/host/clock.h"
#include "pc/host/log.h"
#include "pc/host/signals.h"
#include "pc/machine/dos.h"
#include "pc/machine/wiring.h"

namespace korvex {

namespace {

struct LogState {
  std::string configured;  // LOGFILE
  // Set by the first attempt to open a log, whether it worked or not, so a failed KORVEX_LOG does
  // not fall back to the configured file.
  bool tried = false;
  bool startLogged = false;
  uint64_t startMs = 0;
  EndReason noted = EndReason::kNone;
  std::string detail;
};

LogState& L() {
  static LogState s;
  return s;
}

// Puts a backslash before each quote and backslash, so the closing quote stays recognisable: AL
// "ACE" becomes "AL \"ACE\"".
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A name from the drop file is code page 437 text: in the log it is the UTF-8 text it stands for
// (9Bh is a cent sign, not a terminal's CSI). Control bytes stay as they are, for the log writer
// to write as their codes.
std::string Cp437Name(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x80)
      out += pc::Cp437HighToUtf8(byte);
    else
      out += c;
  }
  return out;
}

// The door's own lines are written only to a log that is open: without one there is nothing to
// keep them for, and a door without a log costs nothing.
void Log(const std::string& line) {
  if (pc::LogOpen()) pc::LogLine(line);
}

void Open(const std::string& path) {
  L().tried = true;
  std::string error;
  if (!pc::OpenLog(path, error)) pc::TellSysop("Cannot open the log " + path + ": " + error);
}

const char* ReasonWord(EndReason r) {
  switch (r) {
    case EndReason::kKey:
      return "key";
    case EndReason::kChat:
      return "end-of-chat";
    case EndReason::kEject:
      return "F10";
    case EndReason::kCarrier:
      return "carrier";
    case EndReason::kTimeLimit:
      return "time-limit";
    case EndReason::kErrorStop:
      return "error-stop";
    case EndReason::kRunError:
      return "run-time-error";
    case EndReason::kSignal:
      return "signal";
    case EndReason::kNoKeyboard:
      return "no-keyboard-no-caller";
    default:
      return "unknown";
  }
}

// Numbers without a name here keep their digits: 10 gives "signal 10".
std::string SignalName(int sig) {
  switch (sig) {
    case 1:
      return "SIGHUP";
    case 2:
      return "SIGINT";
    case 3:
      return "SIGQUIT";
    case 15:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(sig);
  }
}

}  // namespace

void StartDoorLog() {
  // Taken even when no log opens, since LogDoorEnd returns its line with the duration either way.
  L().startMs = pc::MonotonicMs();
  const std::string path = pc::GetEnv("KORVEX_LOG");
  if (!path.empty()) Open(path);
}

void ConfigureDoorLog(std::string_view path) {
  L().configured = std::string(path);
}

void OpenConfiguredDoorLog() {
  // KORVEX_LOG has the last word, opened or not.
  if (L().tried || L().configured.empty() || !pc::GetEnv("KORVEX_LOG").empty()) return;
  Open(L().configured);
}

void SetDoorLogNode(int node) {
  pc::SetLogNode(node);
}

void LogDoorStart(const BoardNames& board) {
  L().startLogged = true;
  std::string line = "start board=" + std::string(board.type);
  line += " drop=" + Quoted(board.dropFile);
  // A caller known by one word has no blank after it.
  std::string caller = Door.UserFirstName.str();
  if (!caller.empty() && !Door.UserLastName.empty()) caller += ' ';
  caller += Door.UserLastName.str();
  line += " caller=" + Quoted(Cp437Name(caller));
  if (Door.LocalMode) {
    line += " line=local";
  } else {
    line += " line=" + pc::ComLineName(Door.ComPort) + " port=COM" + std::to_string(Door.ComPort);
    // A locked speed other than 0 replaces the caller's speed: locked 38400 with a caller at 2400
    // logs speed=38400.
    line += " speed=" + std::to_string(Door.LockedBaud != 0 ? Door.LockedBaud : Door.BaudRate);
    if (Door.UseFossil) line += Door.SkipFossilInit ? " driver=xfossil" : " driver=fossil";
  }
  Log(line);
}

void LogRipResult(bool checked) {
  const bool rip = Door.GraphicsMode == kGraphicsRip;
  if (Door.LocalMode)
    Log(rip ? "rip forced (local)" : "rip none (local)");
  else if (!checked)
    Log("rip from the drop file");
  else
    Log(rip ? "rip detected" : "rip not detected");
}

void LogCharsetResult(const pc::CharsetDecision& decision) {
  if (Door.CallerCharset == pc::CharsetMode::kCp437) return;
  std::string line = decision.charset == pc::Charset::kUtf8 ? "charset utf8" : "charset cp437";
  if (Door.CallerCharset == pc::CharsetMode::kAuto)
    line += decision.why.empty() ? " (auto)" : " (auto: " + decision.why + ")";
  Log(line);
}

// The latest call wins and replaces both reason and detail; LogDoorEnd may still overrule them.
void NoteDoorEnd(EndReason reason, std::string_view detail) {
  L().noted = reason;
  L().detail = std::string(detail);
}

void NoteWaitStarted() {
  // Only a chat end is forgotten. A reason such as kEject or kErrorStop survives a new wait.
  if (L().noted == EndReason::kChat) L().noted = EndReason::kNone;
}

bool DoorStartLogged() {
  return L().startLogged;
}

void LogUnreadStart(const BoardNames& board) {
  if (L().startLogged) return;
  // Set even when no log is open, so the flag means the start was reported, not that a file holds
  // it.
  L().startLogged = true;
  Log("start board=" + std::string(board.type) + " drop=" + Quoted(board.dropFile) + " (not read)");
}

std::string LogDoorEnd(bool carrierGone) {
  EndReason reason = L().noted;
  std::string detail = L().detail;
  const int sig = pc::EndingSignal();
  // The signal counts as the cause only if the exit code carries it as 128 plus its number:
  // SIGTERM is 15, so 143. With another exit code the noted reason stays in play.
  if (sig != 0 && pc::ExitCode == 128 + sig) {
    reason = EndReason::kSignal;
    detail = SignalName(sig);
  } else if (!pc::RunErrorReport().empty() && pc::ExitCode != 0) {
    reason = EndReason::kRunError;
    detail = pc::RunErrorReport();
  } else if (reason == EndReason::kNone || reason == EndReason::kChat) {
    if (Door.CarrierDropped || carrierGone)
      reason = EndReason::kCarrier;
    else if (Door.TimeExpired)
      reason = EndReason::kTimeLimit;
    else if (reason == EndReason::kNone)
      reason = EndReason::kKey;
  }
  std::string line = std::string("end reason=") + ReasonWord(reason);
  if (reason == EndReason::kKey) line += Door.RemoteKeyed ? " from=caller" : " from=sysop";
  if (!detail.empty()) line += " detail=" + Quoted(detail);
  line += " status=" + std::to_string(pc::ExitCode);
  char seconds[32];
  // Tenths of a second: 83460 ms is written as 83.5.
  std::snprintf(seconds, sizeof seconds, "%.1f",
                static_cast<double>(pc::MonotonicMs() - L().startMs) / 1000.0);
  line += " seconds=" + std::string(seconds);
  // A local call looks up no port and, like a port that is not found, reports the counts of a
  // default LineTraffic.
  const pc::WiredLine* port = Door.LocalMode ? nullptr : pc::ComLine(Door.ComPort);
  const pc::LineTraffic traffic = port != nullptr ? port->Traffic() : pc::LineTraffic{};
  line += " sent=" + std::to_string(traffic.sent) + " received=" + std::to_string(traffic.received);
  Log(line);
  return line;
}

void ResetDoorLog() {
  // The start time goes back to 0 too, so StartDoorLog must run again before a duration means
  // anything.
  L() = LogState{};
  pc::CloseLog();
}

}  // namespace korvex
