// Bytes a terminal sends, decoded into the keyboard buffer: what every key source of the
// machine does with what it reads (the console's terminal, standard input, a watcher). Each
// source has a feed of its own, so that the sequences of two terminals never mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/codec/key_decoder.h"

namespace pc {

class KeyFeed {
 public:
  // `who` names the source in the trace ("local", "watch"); with `ctrlCBreaks`, Ctrl-C asks for
  // a break instead of being a key (a terminal in raw mode no longer turns it into SIGINT).
  KeyFeed(std::string_view who, bool ctrlCBreaks) : who_(who), ctrlCBreaks_(ctrlCBreaks) {}
  void SetCtrlCBreaks(bool on) { ctrlCBreaks_ = on; }

  void Feed(const uint8_t* bytes, size_t n);
  // The source ended or went quiet: what is pending is settled now (a lone ESC is a key).
  void Settle();
  // Settles what is pending once no byte has come for the Escape pause.
  void SettleIfDue();
  bool Pending() const { return decoder_.Pending(); }
  // Milliseconds until SettleIfDue has something to do; -1 when nothing is pending.
  int TimerMs() const;
  // Forgets a sequence that was cut off.
  void Reset() { decoder_ = KeyDecoder(); }

 private:
  void Take(const std::vector<KeyCode>& keys);

  std::string_view who_;
  bool ctrlCBreaks_;
  KeyDecoder decoder_;
  uint64_t lastByteMs_ = 0;
};

}  // namespace pc
