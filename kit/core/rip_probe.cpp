#include "kit/core/rip_probe.h"

#include <algorithm>
#include <string>

#include "kit/console/console.h"
#include "kit/core/multitasker.h"
#include "kit/core/output.h"
#include "kit/core/remote_key.h"
#include "kit/serial/port.h"
#include "kit/state/door_state.h"
#include "pc/clock.h"

namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr std::string_view kRipMark = "RIP";

// A RIP terminal's answer that comes after the probe's window, on a slow link say, is still its
// answer, not the caller's key, while it comes within this time of the query.
constexpr uint64_t kLateAnswerMs = 3000;
// The bytes of one answer come back to back; a byte that takes longer than this after the one
// before is typed, not answered.
constexpr uint64_t kAnswerGapMs = 100;

// The probe's timing, kept as terminals have always seen it: a first pause for the answer to
// start, then up to 667 looks 2 ms apart (about 1.3 s more, for a slow modem link), ended early
// by the 14th character of an answer, as long as a RIP terminal's whole answer ("RIPSCRIP" and
// its version digits). Every 50th look that brings nothing gives the time slice back.
constexpr uint32_t kFirstPauseMs = 222;
constexpr int kLastPass = 666;
constexpr int kEnoughCharacters = 13;
constexpr uint32_t kLookMs = 2;
constexpr int kReleaseEveryPasses = 50;

bool IsLineEnd(uint8_t b) {
  return b == kCarriageReturn || b == kLineFeed;
}

// Waits a moment for the next byte of an answer; false when none comes.
bool NextAnswerByte(uint8_t& b) {
  const uint64_t until = pc::MonotonicMs() + kAnswerGapMs;
  for (;;) {
    if (!PortCarrier()) EndOnCarrierLoss();
    if (PollRemoteKey(b)) return true;
    if (pc::MonotonicMs() >= until) return false;
    console::Delay(1);
  }
}

}  // namespace

bool DetectRip() {
  if (Door.LocalMode) return false;
  // A line that died before the door started is only known once the machine has looked at it:
  // the carrier test below must see it, before anything says a RIP check is under way.
  console::Delay(0);
  // Black on black, so the terminal's answer is not seen.
  SendRemote("\x1B[0;30m\r\n");
  console::WriteLine();
  console::WriteLine("Checking for RIP");
  SendRemote("\x1B[!");
  Door.RipQueryMs = pc::MonotonicMs();
  console::Delay(kFirstPauseMs);

  std::string answer;
  int passes = 0;
  int received = 0;
  Door.RemoteKeyed = false;
  do {
    ++passes;
    if (!PortCarrier()) EndOnCarrierLoss();
    uint8_t b = 0;
    bool gotKey = false;
    if (PollRemoteKey(b)) {
      Door.RemoteKeyed = true;
      if (b != 0) {
        answer += static_cast<char>(b);
        ++received;
        gotKey = true;
      }
    }
    if (!gotKey && passes % kReleaseEveryPasses == 0) ReleaseTimeSlice();
    console::Delay(kLookMs);
  } while (passes <= kLastPass && received <= kEnoughCharacters);

  const bool rip = answer.compare(0, kRipMark.size(), kRipMark) == 0;
  if (rip) console::WriteLine("Rip Detected");
  // What the key waits are still to take of the answer: its rest up to its line end, or a whole
  // answer that is late; the start of one ("R", "RI") is carried on.
  Door.RipAnswerWatch = true;
  Door.RipAnswerSeen = 0;
  if (rip) {
    Door.RipAnswerSeen = static_cast<uint8_t>(kRipMark.size());
    if (answer.find_first_of("\r\n") != std::string::npos) Door.RipAnswerWatch = false;
  } else if (!answer.empty() && answer.size() < kRipMark.size() &&
             kRipMark.compare(0, answer.size(), answer) == 0) {
    Door.RipAnswerSeen = static_cast<uint8_t>(answer.size());
  }
  Door.RipAnswerLastMs = pc::MonotonicMs();
  WriteLine();
  return rip;
}

void RipWatchAtWaitStart() {
  if (Door.RipAnswerWatch) Door.RipAnswerLastMs = std::max(Door.RipAnswerLastMs, pc::MonotonicMs());
}

bool TakenAsRipAnswer(uint8_t b) {
  if (!Door.RipAnswerWatch) return false;
  const uint64_t now = pc::MonotonicMs();
  // What the probe began is carried on only while the bytes keep coming at once.
  if (Door.RipAnswerSeen > 0 && now - Door.RipAnswerLastMs > kAnswerGapMs) Door.RipAnswerSeen = 0;
  if (Door.RipAnswerSeen >= kRipMark.size()) {
    Door.RipAnswerLastMs = now;
    if (IsLineEnd(b)) Door.RipAnswerWatch = false;  // a CR's LF is no key anyway
    return true;
  }
  if (now - Door.RipQueryMs >= kLateAnswerMs) {
    Door.RipAnswerWatch = false;
    return false;
  }
  if (static_cast<char>(b) != kRipMark[Door.RipAnswerSeen]) Door.RipAnswerSeen = 0;
  if (static_cast<char>(b) != kRipMark[Door.RipAnswerSeen]) return false;

  // Perhaps the start of an answer: it is one only when the rest of "RIP" follows at once.
  std::string taken(1, static_cast<char>(b));
  ++Door.RipAnswerSeen;
  uint8_t next = 0;
  while (Door.RipAnswerSeen < kRipMark.size() && NextAnswerByte(next)) {
    taken += static_cast<char>(next);
    if (static_cast<char>(next) != kRipMark[Door.RipAnswerSeen]) break;
    ++Door.RipAnswerSeen;
  }
  if (Door.RipAnswerSeen >= kRipMark.size()) {
    Door.RipAnswerLastMs = pc::MonotonicMs();
    return true;
  }
  // Keys after all: this one now, the others at the next looks, in their order.
  Door.RipAnswerSeen = 0;
  Door.HeldRemoteBytes = std::string_view(taken).substr(1);
  return false;
}
