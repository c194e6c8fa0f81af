#include "pc/host/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/host/clock.h"
#include "pc/host/host_files.h"

namespace pc {

namespace {

constexpr TermiosSpeed kSpeeds[] = {
    {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
};

// How often a waiting door looks at DCD: the longest a dropped carrier can go unnoticed.
constexpr uint64_t kModemCheckMs = 1000;

uint32_t RateOf(speed_t code) {
  for (const TermiosSpeed& s : kSpeeds)
    if (s.code == code) return s.bitsPerSecond;
  return 9600;  // only used to size the drain bound
}

}  // namespace

TermiosSpeed NearestTermiosSpeed(uint32_t bps) {
  TermiosSpeed best = kSpeeds[0];
  for (const TermiosSpeed& s : kSpeeds)
    if (s.bitsPerSecond <= bps) best = s;
  return best;
}

std::unique_ptr<SerialDevice> SerialDevice::Open(const std::string& path, std::string& error,
                                                 uint32_t stallMs) {
  // Non-blocking so that the open does not wait for carrier before CLOCAL is set.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    error = "not a serial device";
    close(fd);
    return nullptr;
  }
  // One door to a device: a second one would read the first one's caller, and whichever ended
  // first would put the device back under the other. An open file description lock goes with
  // our descriptor however the door ends, and stays apart from the flock or UUCP lock file a BBS
  // may hold on its own port while its door runs.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES)) {
    error = "busy: another door uses it";
    close(fd);
    return nullptr;
  }
  t = RawSettings(t);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | HUPCL | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  // The settings it had come back when the door ends, except HUPCL: our close must not hang
  // the modem up.
  HoldDescriptor(fd, &t);
  termios now{};
  if (tcgetattr(fd, &now) != 0 || (now.c_cflag & CLOCAL) == 0) {
    error = "cannot be set to raw 8N1";
    ReleaseDescriptor(fd, true, true);
    close(fd);
    return nullptr;
  }
  std::unique_ptr<SerialDevice> device(new SerialDevice(fd, path, stallMs));
  device->speed_ = RateOf(cfgetospeed(&t));
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &lines);  // a pty has no modem lines; that is fine
  device->AtWaitPoint();
  return device;
}

SerialDevice::SerialDevice(int fd, const std::string& path, uint32_t stallMs)
    : FdLine(fd, Options{path, false, true, stallMs, true}, DeviceHeld{}), fd_(fd) {}

void SerialDevice::SetSpeed(uint32_t bps) {
  // Zero would be B0, which hangs the modem up: not what a speed setting means.
  if (bps == 0) return;
  const TermiosSpeed s = NearestTermiosSpeed(bps);
  if (s.bitsPerSecond == speed_) return;
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return;
  cfsetispeed(&t, s.code);
  cfsetospeed(&t, s.code);
  ChangeHeldSettings(fd_, t);
  if (tcgetattr(fd_, &t) == 0 && cfgetospeed(&t) == s.code) speed_ = s.bitsPerSecond;
}

void SerialDevice::SetDtr(bool on) {
  if (on == dtr_) return;
  dtr_ = on;
  int line = TIOCM_DTR;
  ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line);
}

void SerialDevice::AtWaitPoint() {
  if (!modemLines_) return;
  linesReadMs_ = MonotonicMs();
  int status = 0;
  if (ioctl(fd_, TIOCMGET, &status) != 0) {
    // No modem lines on this device (a pty, some adapters): carrier is the peer being there.
    modemLines_ = false;
    dcd_ = cts_ = true;
    return;
  }
  const bool dcd = (status & TIOCM_CAR) != 0;
  if (dcd != dcd_) NoteActivity();
  dcd_ = dcd;
  cts_ = (status & TIOCM_CTS) != 0;
}

int SerialDevice::ModemCheckMs() const {
  if (!modemLines_) return -1;
  const uint64_t since = MonotonicMs() - linesReadMs_;
  return since >= kModemCheckMs ? 0 : static_cast<int>(kModemCheckMs - since);
}

void SerialDevice::DrainDevice() {
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
  // Ten bits a byte on an 8N1 line, and the stall bound on top for a modem that holds us back.
  const uint64_t end = MonotonicMs() + static_cast<uint64_t>(queued) * 10000u / speed_ + StallMs();
  while (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) {
    if (MonotonicMs() >= end) {
      Die();
      return;
    }
    poll(nullptr, 0, 10);
  }
}

}  // namespace pc
