/*
 * Decodes a source's bytes and passes the keys on to the shared keyboard buffer. Feed and Settle
 * both end in Take, which sorts plain keys, extended keys and breaks. A sequence cut between two
 * Feed calls stays in the decoder until more bytes or the Escape pause settle it.
 */
#include "pc/host/key_feed.h"

#include <csignal>
#include <string>

#include "pc/host/clock.h"
#include "pc/host/keyboard.h"
#include "pc/host/signals.h"
#include "pc/host/trace.h"

namespace pc {

void KeyFeed::Take(const std::vector<KeyCode>& keys) {
  if (traceOn.keys) {
    for (const std::string& bytes : decoder_.TakeDropped()) {
      std::string text = "keys " + std::string(who_) + " dropped";
      for (char c : bytes)
        text += " " + Hex(static_cast<uint8_t>(c));
      Trace(text);
    }
  }
  for (const KeyCode& k : keys) {
    if (traceOn.keys) TraceKey(who_, k.code, k.extended);
    // Tested before Ctrl-C, so an extended key with scan code 03h stays a key.
    if (k.extended) {
      PushExtendedKey(k.code);
    } else if (ctrlCBreaks_ && k.code == 0x03) {
      RequestBreak(SIGINT);
    } else {
      PushKey(k.code);
    }
  }
}

void KeyFeed::Feed(const uint8_t* bytes, size_t n) {
  std::vector<KeyCode> keys;
  for (size_t i = 0; i < n; ++i)
    decoder_.Feed(bytes[i], keys);
  lastByteMs_ = MonotonicMs();
  Take(keys);
}

void KeyFeed::Settle() {
  std::vector<KeyCode> keys;
  decoder_.Timeout(keys);
  Take(keys);
}

void KeyFeed::SettleIfDue() {
  if (decoder_.Pending() && MonotonicMs() - lastByteMs_ >= kEscapeTimeoutMs) Settle();
}

int KeyFeed::TimerMs() const {
  if (!decoder_.Pending()) return -1;
  const uint64_t waited = MonotonicMs() - lastByteMs_;
  // 0 once the pause is over, so the unsigned subtraction cannot wrap.
  return waited >= kEscapeTimeoutMs ? 0 : static_cast<int>(kEscapeTimeoutMs - waited);
}

}  // namespace pc
