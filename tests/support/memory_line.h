// A line endpoint held in memory, for tests that need a caller without a socket: bytes the test
// queues arrive as the caller's input, bytes the machine sends are collected.
#pragma once

#include <deque>
#include <string>

#include "pc/machine/wiring.h"

class MemoryLine : public pc::LineEndpoint {
 public:
  // The caller types these bytes.
  void Type(std::string_view bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }

  bool ByteReady() const override { return !input.empty(); }
  uint8_t TakeByte() override {
    if (input.empty()) return 0;
    const uint8_t b = static_cast<uint8_t>(input.front());
    input.pop_front();
    return b;
  }
  void Send(uint8_t byte) override {
    if (carrier) sent += static_cast<char>(byte);
  }
  bool SendRoom() const override { return room; }
  bool Drain() override {
    ++drains;
    return carrier;
  }
  void PurgeInput() override {
    input.clear();
    ++inputPurges;
  }
  void PurgeOutput() override { ++outputPurges; }
  bool Carrier() const override { return carrier; }
  bool ClearToSend() const override { return cts; }
  void SetSpeed(uint32_t bps) override { speed = bps; }
  void SetDtr(bool on) override { dtr = on; }

  std::deque<char> input;
  std::string sent;
  bool carrier = true;
  bool cts = true;
  bool room = true;
  bool dtr = false;
  uint32_t speed = 0;
  int drains = 0;
  int inputPurges = 0;
  int outputPurges = 0;
};
