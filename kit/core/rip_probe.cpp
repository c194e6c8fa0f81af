#include "kit/core/rip_probe.h"

#include <algorithm>
#include <string>

#include "kit/console/console.h"
#include "kit/core/output.h"
#include "kit/core/remote_key.h"
#include "kit/serial/port.h"
#include "kit/state/door_state.h"
#include "pc/host/clock.h"

namespace korvex {

namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kEscape = 0x1B;
constexpr std::string_view kRipMark = "RIP";
constexpr std::string_view kRipQuery = "\x1B[!";
// The quick probe's question after the query: the device status report, which every ANSI
// terminal answers with ESC [ 0 n. A terminal answers in order, so whatever comes before that
// answer is the whole answer to the query. (Not the cursor position request: the line takes its
// answers out of the caller's bytes for the character-set choice.)
constexpr std::string_view kStatusRequest = "\x1B[5n";
constexpr std::string_view kStatusAnswer = "\x1B[0n";

// A RIP terminal's answer that comes after the probe's window, on a slow link say, is still its
// answer, not the caller's key, while it comes within this time of the query.
constexpr uint64_t kLateAnswerMs = 3000;
// The bytes of one answer come back to back; a byte that takes longer than this after the one
// before is typed, not answered.
constexpr uint64_t kAnswerGapMs = 100;

// The probe's timing, kept as terminals have always seen it: a first pause for the answer to
// start, then up to 667 looks 2 ms apart (about 1.3 s more, for a slow modem link), ended early
// by the 14th character of an answer, as long as a RIP terminal's whole answer ("RIPSCRIP" and
// its version digits). The looks are one sleep now, which a byte ends at once. The quick probe
// makes no first pause and waits as long in all.
constexpr uint32_t kFirstPauseMs = 222;
constexpr uint32_t kLooksMs = 667 * 2;
constexpr size_t kWholeAnswer = 14;

bool IsLineEnd(uint8_t b) {
  return b == kCarriageReturn || b == kLineFeed;
}

// Something for the probe to look at: a byte from the caller, or the carrier gone. The carrier
// test comes first: with the internal driver, its look at the UART is what lets a byte that the
// line holds on to reach the receive ring.
bool CallerHasNews() {
  return !PortCarrier() || !Door.HeldRemoteBytes.empty() || PortByteWaiting();
}

// Sleeps until a byte from the caller is there or ms have passed; false when none came.
bool WaitForCallerByte(uint32_t ms) {
  const bool news = console::DelayUntil(ms, CallerHasNews);
  if (!PortCarrier()) EndOnCarrierLoss();
  return news;
}

// Waits a moment for the next byte of an answer; false when none comes.
bool NextAnswerByte(uint8_t& b) {
  return PollRemoteKey(b) || (WaitForCallerByte(kAnswerGapMs) && PollRemoteKey(b));
}

// Characters at the end of `got` that may be the start of the status answer.
size_t StatusAnswerStart(const std::string& got) {
  for (size_t n = std::min(got.size(), kStatusAnswer.size() - 1); n > 0; --n)
    if (got.compare(got.size() - n, n, kStatusAnswer, 0, n) == 0) return n;
  return 0;
}

bool BeginsWithRip(const std::string& answer) {
  return answer.compare(0, kRipMark.size(), kRipMark) == 0;
}

// What the probe has heard so far.
struct Heard {
  std::string answer;
  bool statusAnswered = false;  // the quick probe's status answer came, after the whole answer
  bool lineEnd = false;         // an answer beginning with "RIP" has come to its line end

  // True when nothing more belongs to the answer. The start of a status answer at the end
  // of 14 characters is not yet the RIP answer's: the quick probe waits for its rest.
  bool Whole(bool quick) const {
    if (statusAnswered || lineEnd) return true;
    const size_t pending = quick ? StatusAnswerStart(answer) : 0;
    return answer.size() - pending >= kWholeAnswer;
  }
  // One byte other than 0 from the caller.
  void Hear(uint8_t b, bool quick) {
    answer += static_cast<char>(b);
    if (quick && answer.ends_with(kStatusAnswer)) {
      answer.resize(answer.size() - kStatusAnswer.size());
      statusAnswered = true;
    } else if (IsLineEnd(b) && BeginsWithRip(answer)) {
      lineEnd = true;
    }
  }
};

// Bytes taken while telling an answer from keys that were keys after all: they come first at
// the next looks, in their order, before what is still held.
void HoldAsKeys(std::string_view taken) {
  Door.HeldRemoteBytes = std::string(taken) + Door.HeldRemoteBytes.str();
}

// A whole RIP answer of 14 characters may have its line end right behind it: taken when it is
// there already. Any other byte there is the caller's, and waits for the key wait.
void TakeLineEndBehind() {
  uint8_t b = 0;
  if (!PollRemoteKey(b)) return;
  Door.RemoteKeyed = true;
  if (!IsLineEnd(b) && b != 0) HoldAsKeys(std::string(1, static_cast<char>(b)));
}

// In a key wait, within the late-answer window: an Escape is the status answer when "[0n"
// follows at once; otherwise it is a key, and what came after it follows as keys.
bool TakenAsStatusAnswer(uint8_t b) {
  if (!Door.StatusAnswerDue || b != kEscape) return false;
  if (pc::MonotonicMs() - Door.RipQueryMs >= kLateAnswerMs) {
    Door.StatusAnswerDue = false;
    return false;
  }
  std::string taken;
  uint8_t next = 0;
  while (taken.size() + 1 < kStatusAnswer.size() && NextAnswerByte(next)) {
    taken += static_cast<char>(next);
    if (static_cast<char>(next) != kStatusAnswer[taken.size()]) break;
  }
  if (taken == kStatusAnswer.substr(1)) {
    Door.StatusAnswerDue = false;
    return true;
  }
  HoldAsKeys(taken);
  return false;
}

}  // namespace

bool DetectRip() {
  if (Door.LocalMode) return false;
  // A line that died before the door started is only known once the machine has looked at it:
  // the carrier test below must see it, before anything says a RIP check is under way.
  console::Delay(0);
  const bool quick = Door.RipProbe == kRipProbeQuick;
  // Black on black, so the terminal's answer is not seen.
  SendRemote("\x1B[0;30m\r\n");
  console::WriteLine();
  console::WriteLine("Checking for RIP");
  SendRemote(quick ? std::string(kRipQuery) + std::string(kStatusRequest) : kRipQuery);
  Door.RipQueryMs = pc::MonotonicMs();
  Door.StatusAnswerDue = quick;
  if (!quick) console::Delay(kFirstPauseMs);

  // The rest of the probe's time is one sleep, which each byte from the caller ends. The
  // multitasker gets its time while the door sleeps, so no release calls are made.
  Heard heard;
  Door.RemoteKeyed = false;
  uint32_t left = quick ? kFirstPauseMs + kLooksMs : kLooksMs;
  for (;;) {
    if (!PortCarrier()) EndOnCarrierLoss();
    uint8_t b = 0;
    while (!heard.Whole(quick) && PollRemoteKey(b)) {
      Door.RemoteKeyed = true;
      if (b != 0) heard.Hear(b, quick);
    }
    if (heard.Whole(quick) || left == 0) break;
    const uint64_t before = pc::MonotonicMs();
    if (!WaitForCallerByte(left)) break;
    left -= static_cast<uint32_t>(std::min<uint64_t>(left, pc::MonotonicMs() - before));
  }
  if (heard.statusAnswered) Door.StatusAnswerDue = false;

  const std::string& answer = heard.answer;
  const bool rip = BeginsWithRip(answer);
  if (rip) console::WriteLine("Rip Detected");
  if (rip && !heard.lineEnd && !heard.statusAnswered && answer.size() >= kWholeAnswer)
    TakeLineEndBehind();
  // What the key waits are still to take of the answer: its rest, when it had begun with "RIP"
  // and is not yet whole, or a whole answer that is late; the start of one ("R", "RI") is
  // carried on. Once the status answer has come, there is no more.
  Door.RipAnswerWatch = !heard.statusAnswered;
  Door.RipAnswerSeen = 0;
  const bool whole = heard.lineEnd || answer.size() >= kWholeAnswer;
  if ((rip && !whole) ||
      (!rip && !answer.empty() && answer.size() < kRipMark.size() && kRipMark.starts_with(answer)))
    Door.RipAnswerSeen = static_cast<uint8_t>(answer.size());
  Door.RipAnswerLastMs = pc::MonotonicMs();
  WriteLine();
  return rip;
}

void RipWatchAtWaitStart() {
  // An answer still coming: what is already there then counts as coming at once.
  if (Door.RipAnswerWatch && Door.RipAnswerSeen > 0 && Door.RipAnswerSeen < kWholeAnswer)
    Door.RipAnswerLastMs = std::max(Door.RipAnswerLastMs, pc::MonotonicMs());
}

bool TakenAsRipAnswer(uint8_t b) {
  if (TakenAsStatusAnswer(b)) return true;
  if (!Door.RipAnswerWatch) return false;
  const uint64_t now = pc::MonotonicMs();
  // What was begun is carried on only while the bytes keep coming at once.
  if (Door.RipAnswerSeen > 0 && now - Door.RipAnswerLastMs > kAnswerGapMs) Door.RipAnswerSeen = 0;
  if (Door.RipAnswerSeen >= kWholeAnswer) {
    // A whole answer came in this wait: a line end right behind it is its end.
    Door.RipAnswerSeen = 0;
    if (IsLineEnd(b)) return true;
  }
  if (Door.RipAnswerSeen >= kRipMark.size()) {
    Door.RipAnswerLastMs = now;
    ++Door.RipAnswerSeen;
    // At its line end the answer is whole, and a CR's LF is no key anyway.
    if (IsLineEnd(b)) Door.RipAnswerSeen = 0;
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
  HoldAsKeys(std::string_view(taken).substr(1));
  return false;
}

}  // namespace korvex
