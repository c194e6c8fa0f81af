// A caller's line over file descriptors: an inherited socket, a pipe pair, a pty, standard input
// and output, or (through SerialDevice) a serial port.
//
// Both directions are buffered and bounded. Input is read only at wait points, and only while
// the input buffer has room, so a caller who floods the line is held back by the kernel and the
// network instead of by our memory. Output collects in its buffer and leaves at wait points,
// when the buffer fills, and at Drain, in non-blocking writes. A peer that takes nothing for
// stallMs while output waits counts as gone.
//
// Between the buffers and the door sit the line's filters (pc/codec/line_filter.h), in a list,
// the first next to the wire: telnet when the line speaks it, then the caller's side
// (pc/codec/caller_charset.h), in every character set. What the door sends goes down through them
// on the way into the output buffer, and what the caller sends goes up through them (telnet
// taken out, the terminal's answers cut out, taken back to CP437) on the way into the input
// buffer, so both buffers' bounds hold what the wire carries and what the door reads.
//
// Carrier is "the peer is still there": end of input, EIO (a pty whose other side closed), a
// reset or closed socket, a failed write, a stalled peer and SIGHUP all drop it for good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/codec/caller_charset.h"
#include "pc/codec/line_filter.h"
#include "pc/codec/telnet.h"
#include "pc/host/idle.h"
#include "pc/host/line_endpoint.h"

namespace pc {

// Why descriptors `inFd` and `outFd` cannot carry a caller, empty when they can: one not open,
// one that cannot be read or written the way the line needs (its reads would fail and poll never
// say so), a character device that is not a terminal (/dev/null, /dev/zero: no caller there,
// and /dev/zero would keep the door reading NULs).
std::string WhyNotALine(int inFd, int outFd);

class FdLine : public LineEndpoint {
 public:
  static constexpr size_t kInputCapacity = 4096;
  static constexpr size_t kOutputCapacity = 16384;
  static constexpr uint32_t kStallMs = 5000;

  struct Options {
    std::string name;      // for Describe: "fd:5", "stdio", ...
    bool telnet = false;   // speak telnet to the client
    bool ownsFds = false;  // close the descriptors when the line goes
    uint32_t stallMs = kStallMs;
    bool keepHupclOff = false;  // a device closed with its settings back, but HUPCL still off
  };

  // The descriptors are held for the line's life (pc/host/host_files.h): non-blocking, a terminal
  // in raw mode, and given back as they were found when the line goes.
  FdLine(int inFd, int outFd, Options options);
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  bool ByteReady() const override { return inHead_ != inTail_; }
  uint8_t TakeByte() override;
  void Send(uint8_t byte) override;
  bool SendRoom() const override;
  bool TrySend(uint8_t byte) override;
  bool OutputEmpty() const override { return Pending() == 0; }
  bool Drain() override;
  void PurgeInput() override;
  void PurgeOutput() override;
  bool Carrier() const override { return !dead_; }
  bool ClearToSend() const override { return true; }
  ModemInputs ReadModemInputs() const override { return {true, !dead_}; }
  void SetSpeed(uint32_t) override {}
  void SetDtr(bool) override {}
  // What the line is, for messages: "fd:5", "tcp:127.0.0.1:2323", "/dev/ttyUSB0".
  std::string Describe() const { return options_.name; }
  // An automatic choice sends the cursor probe at once (after the telnet greeting, and the
  // question for the terminal type on a telnet line).
  void SetCharset(CharsetMode mode);
  CharsetDecision SettleCharset() { return charset_->Settle(telnet_); }

  // The session hung up (SIGHUP): the caller is gone.
  void HangUp() { Die(); }

  size_t InputBuffered() const { return inTail_ - inHead_; }
  size_t OutputBuffered() const { return Pending(); }

 protected:
  // Runs at every wait point after input was read: a device reads its modem lines here.
  virtual void AtWaitPoint() {}
  // Milliseconds until AtWaitPoint must run again even when nothing arrives (modem lines that
  // the kernel does not report through poll); -1 for never.
  virtual int ModemCheckMs() const { return -1; }
  // Runs at Drain once everything is handed to the kernel: a device waits for its transmitter.
  virtual void DrainDevice() {}
  bool Dead() const { return dead_; }
  void Die();
  // A device holds its descriptor itself, with its own terminal settings.
  struct DeviceHeld {};
  FdLine(int fd, Options options, DeviceHeld);
  int InputFd() const { return inFd_; }
  uint32_t StallMs() const { return options_.stallMs; }

 private:
  class InputWatch;
  class OutputWatch;

  size_t Pending() const { return output_.size() - outHead_; }
  // Room in the input buffer, less what the caller's side holds back.
  size_t InputRoom() const;
  void ReadInput(bool hungUp);
  // Gives out what the filters held past their time.
  void FiltersDue();
  void WriteOutput();
  // One byte from the door into the output, down through the filters; there is room.
  void Append(uint8_t byte) { Down(filters_.size(), byte, output_); }
  // One byte from above the filter at `level` (filters_.size(): from the door) down through it
  // and those under it, appended to `out`.
  void Down(size_t level, uint8_t byte, std::string& out);
  // Bytes up through the filters from the one at `level` on; their answers to the caller, sent
  // down through the filters under each, are appended to `replies`.
  void Up(size_t level, std::string& bytes, uint64_t nowMs, std::string& replies);
  void Take(const char* bytes, size_t n);
  void Keep(const char* bytes, size_t n);
  int MsUntilStall() const;

  int inFd_;
  int outFd_;
  Options options_;
  bool dead_ = false;
  // What the caller sent and the UART or the FOSSIL has not taken yet: input_[inHead_, inTail_).
  // A flat buffer of the capacity, moved down when its end is reached: input is read only while
  // there is room, so it never holds more.
  uint8_t input_[kInputCapacity];
  size_t inHead_ = 0;
  size_t inTail_ = 0;
  std::string output_;
  size_t outHead_ = 0;
  uint64_t stallSince_ = 0;  // when output last moved while some was waiting; 0 = none waits
  // The filters, the first next to the wire; the two the line itself talks to, in it.
  std::vector<std::unique_ptr<LineFilter>> filters_;
  TelnetFilter* telnet_ = nullptr;
  CallerCharset* charset_ = nullptr;
  size_t mostPerByte_ = 1;  // the most bytes the filters make of one byte from the door
  std::unique_ptr<InputWatch> inputWatch_;
  std::unique_ptr<OutputWatch> outputWatch_;
};

}  // namespace pc
