#include "pc/host/fd_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/host/clock.h"
#include "pc/host/host_files.h"

namespace pc {

class FdLine::InputWatch : public PollSource {
 public:
  static constexpr short kHangUp = POLLRDHUP | POLLHUP | POLLERR | POLLNVAL;

  explicit InputWatch(FdLine& line) : line_(line) {}
  int PollFd() const override { return line_.inFd_; }
  short PollEvents() const override {
    return !line_.dead_ && line_.InputRoom() > 0 ? POLLIN | POLLRDHUP : 0;
  }
  void OnPoll(short revents) override {
    if (revents & (POLLIN | kHangUp)) line_.ReadInput((revents & kHangUp) != 0);
    line_.FiltersDue();
    line_.AtWaitPoint();
  }
  // A waiting door must still notice the modem dropping its carrier, and get a byte the
  // character set holds back once no more comes.
  int TimerMs() const override {
    if (line_.dead_) return -1;
    const int modem = line_.ModemCheckMs();
    const uint64_t now = MonotonicMs();
    int held = -1;
    for (const auto& filter : line_.filters_) {
      const int due = filter->MsUntilDue(now);
      if (due >= 0 && (held < 0 || due < held)) held = due;
    }
    if (modem < 0) return held;
    return held < 0 ? modem : std::min(modem, held);
  }

 private:
  FdLine& line_;
};

class FdLine::OutputWatch : public PollSource {
 public:
  explicit OutputWatch(FdLine& line) : line_(line) {}
  int PollFd() const override { return line_.outFd_; }
  short PollEvents() const override { return !line_.dead_ && line_.Pending() > 0 ? POLLOUT : 0; }
  void Flush() override { line_.WriteOutput(); }
  void OnPoll(short) override { line_.WriteOutput(); }
  // A stalled peer must be noticed even when nothing else wakes the wait.
  int TimerMs() const override { return line_.MsUntilStall(); }

 private:
  FdLine& line_;
};

namespace {

// Why `fd` cannot be read (`needed` O_RDONLY) or written (O_WRONLY); empty when it can.
std::string WhyNotOpenFor(int fd, int needed) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return std::strerror(errno);
  const int mode = flags & O_ACCMODE;
  if (needed == O_RDONLY && mode == O_WRONLY) return "not open for reading";
  if (needed == O_WRONLY && mode == O_RDONLY) return "not open for writing";
  return "";
}

bool DeviceButNoTerminal(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && !isatty(fd);
}

}  // namespace

std::string WhyNotALine(int inFd, int outFd) {
  std::string why = WhyNotOpenFor(inFd, O_RDONLY);
  if (why.empty()) why = WhyNotOpenFor(outFd, O_WRONLY);
  if (why.empty() && (DeviceButNoTerminal(inFd) || DeviceButNoTerminal(outFd)))
    why = "not a line: a character device that is not a terminal";
  return why;
}

FdLine::FdLine(int inFd, int outFd, Options options)
    : FdLine(inFd, std::move(options), DeviceHeld{}) {
  outFd_ = outFd;
  HoldDescriptor(inFd_);
  if (outFd_ != inFd_) HoldDescriptor(outFd_);
}

FdLine::FdLine(int fd, Options options, DeviceHeld)
    : inFd_(fd), outFd_(fd), options_(std::move(options)) {
  if (options_.telnet) {
    auto telnet = std::make_unique<TelnetFilter>();
    telnet_ = telnet.get();
    output_ = telnet_->Greeting();
    filters_.push_back(std::move(telnet));
  }
  auto charset = std::make_unique<CallerCharset>();
  charset_ = charset.get();
  filters_.push_back(std::move(charset));
  // Room for the longest thing one byte can become: a character of the caller's character set,
  // each of its bytes an IAC doubled (UTF-8 has none, but the bound need not know that).
  for (const auto& filter : filters_)
    mostPerByte_ *= filter->MostOutput();
  inputWatch_ = std::make_unique<InputWatch>(*this);
  outputWatch_ = std::make_unique<OutputWatch>(*this);
  AddPollSource(inputWatch_.get());
  AddPollSource(outputWatch_.get());
}

FdLine::~FdLine() {
  RemovePollSource(inputWatch_.get());
  RemovePollSource(outputWatch_.get());
  ReleaseDescriptor(inFd_, options_.ownsFds, options_.keepHupclOff);
  if (outFd_ != inFd_) ReleaseDescriptor(outFd_, options_.ownsFds);
  if (options_.ownsFds) {
    close(inFd_);
    if (outFd_ != inFd_) close(outFd_);
  }
}

uint8_t FdLine::TakeByte() {
  if (inHead_ == inTail_) return 0;
  const uint8_t b = input_[inHead_++];
  if (inHead_ == inTail_) inHead_ = inTail_ = 0;
  return b;
}

void FdLine::Keep(const char* bytes, size_t n) {
  if (inTail_ + n > kInputCapacity) {
    std::memmove(input_, input_ + inHead_, inTail_ - inHead_);
    inTail_ -= inHead_;
    inHead_ = 0;
  }
  // Never more than the room that was read for; whatever would not fit is not kept.
  n = std::min(n, kInputCapacity - inTail_);
  std::memcpy(input_ + inTail_, bytes, n);
  inTail_ += n;
}

bool FdLine::SendRoom() const {
  return Pending() + mostPerByte_ <= kOutputCapacity;
}

void FdLine::Send(uint8_t byte) {
  if (dead_) return;
  if (!SendRoom()) {
    WriteOutput();
    // Still full: the peer takes nothing. The byte is lost with the line, which the stall
    // bound will soon declare gone; callers that care wait for SendRoom first.
    if (!SendRoom()) return;
  }
  Append(byte);
}

bool FdLine::TrySend(uint8_t byte) {
  if (!SendRoom()) return false;
  // A dead line takes the byte, and it is lost with the line.
  if (!dead_) Append(byte);
  return true;
}

void FdLine::Down(size_t level, uint8_t byte, std::string& out) {
  // A byte on a line with no filter goes into the output in place, and so does what the filter
  // next to the wire makes of it; above that, through a few bytes on the stack (no allocation).
  if (level == 0) {
    out += static_cast<char>(byte);
  } else if (level == 1) {
    filters_[0]->Output(byte, out);
  } else {
    std::string bytes;
    filters_[level - 1]->Output(byte, bytes);
    for (char c : bytes)
      Down(level - 1, static_cast<uint8_t>(c), out);
  }
}

void FdLine::Up(size_t level, std::string& bytes, uint64_t nowMs, std::string& replies) {
  for (size_t i = level; i < filters_.size(); ++i) {
    std::string up, answers;
    filters_[i]->Input(bytes, nowMs, up, answers);
    for (char c : answers)
      Down(i, static_cast<uint8_t>(c), replies);
    bytes.swap(up);
  }
}

void FdLine::SetCharset(CharsetMode mode) {
  charset_->Start(mode, MonotonicMs());
  if (mode != CharsetMode::kAuto || dead_) return;
  if (telnet_) output_ += telnet_->AskTerminalType();
  // The probe is the terminal's bytes as they are, not the door's CP437.
  for (char c : kCursorProbe)
    Down(filters_.size() - 1, static_cast<uint8_t>(c), output_);
}

void FdLine::PurgeInput() {
  inHead_ = inTail_ = 0;
  for (const auto& filter : filters_)
    filter->DropHeld();
}

void FdLine::PurgeOutput() {
  output_.clear();
  outHead_ = 0;
  stallSince_ = 0;
}

void FdLine::Die() {
  if (dead_) return;
  dead_ = true;
  PurgeOutput();
  NoteActivity();  // a program waiting for its caller should see the loss at once
}

void FdLine::Take(const char* bytes, size_t n) {
  std::string data(bytes, n), replies;
  Up(0, data, MonotonicMs(), replies);
  Keep(data.data(), data.size());
  // Answers to a client's negotiation are small; when the output is full they are dropped
  // rather than let a client that floods requests grow our buffer.
  if (Pending() + replies.size() <= kOutputCapacity) output_ += replies;
}

size_t FdLine::InputRoom() const {
  // What is held comes out later, and must find room then; what is read now gives out at most
  // what it is plus what was held.
  size_t used = InputBuffered();
  for (const auto& filter : filters_)
    used += filter->Held();
  return used < kInputCapacity ? kInputCapacity - used : 0;
}

void FdLine::FiltersDue() {
  if (dead_) return;
  const uint64_t now = MonotonicMs();
  bool gave = false;
  for (size_t i = 0; i < filters_.size(); ++i) {
    std::string given, replies;
    filters_[i]->Due(now, given);
    if (given.empty()) continue;
    Up(i + 1, given, now, replies);
    Keep(given.data(), given.size());
    if (Pending() + replies.size() <= kOutputCapacity) output_ += replies;
    gave = true;
  }
  if (gave) NoteActivity();
}

// Reads what is there; with the peer gone, on to the end of input so that the loss is known now.
void FdLine::ReadInput(bool hungUp) {
  char buffer[kInputCapacity];
  while (!dead_ && InputRoom() > 0) {
    const size_t room = InputRoom();
    const ssize_t n = read(inFd_, buffer, room);
    if (n > 0) {
      Take(buffer, static_cast<size_t>(n));
      NoteActivity();
      if (static_cast<size_t>(n) < room && !hungUp) break;  // that was all there was
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Die();  // end of input, EIO on a pty, a reset socket
  }
}

void FdLine::WriteOutput() {
  bool moved = false;
  while (!dead_ && Pending() > 0) {
    const ssize_t n = write(outFd_, output_.data() + outHead_, Pending());
    if (n > 0) {
      outHead_ += static_cast<size_t>(n);
      moved = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Die();  // EPIPE, a reset socket, EIO
    return;
  }
  if (moved) NoteActivity();
  if (Pending() == 0) {
    output_.clear();
    outHead_ = 0;
    stallSince_ = 0;
    return;
  }
  if (outHead_ > kOutputCapacity / 2) {
    output_.erase(0, outHead_);
    outHead_ = 0;
  }
  const uint64_t now = MonotonicMs();
  if (moved || stallSince_ == 0)
    stallSince_ = now;
  else if (now - stallSince_ >= options_.stallMs)
    Die();
}

int FdLine::MsUntilStall() const {
  if (dead_ || Pending() == 0) return -1;
  if (stallSince_ == 0) return 0;
  const uint64_t elapsed = MonotonicMs() - stallSince_;
  return elapsed >= options_.stallMs ? 0 : static_cast<int>(options_.stallMs - elapsed);
}

bool FdLine::Drain() {
  WriteOutput();
  while (!dead_ && Pending() > 0) {
    pollfd p{outFd_, POLLOUT, 0};
    const int wait = MsUntilStall();
    if (poll(&p, 1, wait < 0 ? 0 : wait) < 0 && errno != EINTR) {
      Die();
      break;
    }
    WriteOutput();
  }
  if (!dead_) DrainDevice();
  return !dead_;
}

}  // namespace pc
