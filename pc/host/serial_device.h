// A real serial port (or anything that is a terminal device, such as a pty) as a caller's line:
// raw 8N1 at the speed the driver sets, carrier and clear-to-send from the modem's DCD and CTS
// where the device reports its modem lines (elsewhere they count as on).
//
// DTR goes up at open and stays up when the door ends, and HUPCL is off, so the modem keeps the
// caller for the BBS to take back. CLOCAL is on: the kernel neither waits for nor acts on DCD;
// we read DCD ourselves at wait points, and at least once a second while a door waits. When the
// door ends the device gets the settings it had back, all but HUPCL, which stays off so that our
// close does not hang up. A device another door has open is refused as busy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/host/fd_line.h"

namespace pc {

class SerialDevice : public FdLine {
 public:
  // Opens and sets up the device; null with the reason in `error` when it cannot be used.
  static std::unique_ptr<SerialDevice> Open(const std::string& path, std::string& error,
                                            uint32_t stallMs = kStallMs);

  bool Carrier() const override { return !Dead() && dcd_; }
  bool ClearToSend() const override { return cts_; }
  ModemInputs ReadModemInputs() const override {
    return {SerialDevice::ClearToSend(), SerialDevice::Carrier()};
  }
  void SetSpeed(uint32_t bitsPerSecond) override;
  void SetDtr(bool on) override;

  // The speed the device is set to, in bits per second (the nearest one termios has).
  uint32_t Speed() const { return speed_; }

 protected:
  void AtWaitPoint() override;
  int ModemCheckMs() const override;
  void DrainDevice() override;

 private:
  SerialDevice(int fd, const std::string& path, uint32_t stallMs);

  int fd_;
  uint32_t speed_ = 0;
  bool dtr_ = true;
  bool modemLines_ = true;    // false once the device says it has none
  uint64_t linesReadMs_ = 0;  // when the modem lines were last read
  bool dcd_ = true;
  bool cts_ = true;
};

// The termios speed closest to a rate without going above it (the slowest one below that), and
// its rate in bits per second. Exposed for tests.
struct TermiosSpeed {
  unsigned code;
  uint32_t bitsPerSecond;
};
TermiosSpeed NearestTermiosSpeed(uint32_t bitsPerSecond);

}  // namespace pc
