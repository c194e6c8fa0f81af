#include "pc/machine/wired_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/host/fd_line.h"
#include "pc/host/inherited_fds.h"
#include "pc/host/log.h"
#include "pc/host/serial_device.h"
#include "pc/host/tcp_connector.h"
#include "pc/host/tcp_listener.h"
#include "pc/host/trace.h"
#include "pc/machine/console_select.h"
#include "pc/machine/dos.h"
#include "pc/machine/standard_output.h"
#include "pc/machine/wiring_word.h"

namespace pc {

// Runs the listener's wait at the first wait point after the port was opened.
class WiredLine::Answer : public PollSource {
 public:
  explicit Answer(WiredLine& line) : line_(line) {}
  int PollFd() const override { return -1; }
  short PollEvents() const override { return 0; }
  void OnPoll(short) override {}
  void Flush() override { line_.AnswerCall(); }

 private:
  WiredLine& line_;
};

// The line trace's count of the bytes that went each way, written at each wait point that has
// something to tell.
class WiredLine::TrafficTrace : public PollSource {
 public:
  explicit TrafficTrace(WiredLine& line) : line_(line), told_(line.traffic_) {}
  int PollFd() const override { return -1; }
  short PollEvents() const override { return 0; }
  void OnPoll(short) override {}
  void Flush() override {
    const LineTraffic now = line_.traffic_;
    if (now.sent == told_.sent && now.received == told_.received) return;
    Trace("line COM" + std::to_string(line_.port_) + " out " +
          std::to_string(now.sent - told_.sent) + " in " +
          std::to_string(now.received - told_.received));
    told_ = now;
  }

 private:
  WiredLine& line_;
  LineTraffic told_;
};

namespace {

// A descriptor the program opened itself is never the caller's file.
FileId Identify(int fd) {
  return Inherited(fd) ? IdentifyDescriptor(fd) : FileId{};
}

// Why the descriptors cannot be the caller's line; empty when they can.
std::string WhyNotHandedDown(int inFd, int outFd) {
  if (!Inherited(inFd) || !Inherited(outFd)) return std::strerror(EBADF);
  return WhyNotALine(inFd, outFd);
}

}  // namespace

WiredLine::WiredLine(int port, Wiring wiring, bool named)
    : port_(port), wiring_(std::move(wiring)), named_(named) {
  switch (wiring_.kind) {
    case Wiring::Kind::kStdio:
      files_ = {Identify(STDIN_FILENO), Identify(STDOUT_FILENO)};
      break;
    case Wiring::Kind::kFd:
      files_ = {Identify(wiring_.fd)};
      break;
    case Wiring::Kind::kDevice:
      files_ = {IdentifyPath(wiring_.path)};
      break;
    default:
      break;
  }
}

WiredLine::WiredLine(int port, LineEndpoint* testEndpoint, bool named)
    : port_(port), named_(named), test_(testEndpoint) {
  wiring_.word = "test";
}

WiredLine::~WiredLine() {
  // A connection we made ourselves (the listener's caller, a connection out) is closed here: a
  // line end first, so that what the caller's client writes then ("Connection closed by
  // foreign host.") starts a line of its own instead of covering the door's last one.
  if (line_ != nullptr && (listener_ != nullptr || connector_ != nullptr) && !hungUp_ &&
      line_->Carrier()) {
    line_->Send('\r');
    line_->Send('\n');
    line_->Drain();
  }
  if (trafficTrace_) {
    trafficTrace_->Flush();
    RemovePollSource(trafficTrace_.get());
  }
  if (traceOn.line && opened_)
    Trace("line COM" + std::to_string(port_) + " close, " + std::to_string(traffic_.sent) +
          " bytes sent, " + std::to_string(traffic_.received) + " received");
  if (answer_) RemovePollSource(answer_.get());
  endpoint_ = nullptr;
  line_.reset();
  listener_.reset();
  connector_.reset();
}

bool WiredLine::Fail(const std::string& why) {
  failed_ = true;
  if (traceOn.line)
    Trace("line COM" + std::to_string(port_) + " cannot open \"" + wiring_.word + "\": " + why);
  TellSysop("COM" + std::to_string(port_) + ": cannot use \"" + wiring_.word + "\": " + why);
  return false;
}

bool WiredLine::Open() {
  if (opened_) return !failed_;
  opened_ = true;
  const bool opened = OpenEndpoint();
  if (opened && traceOn.line) {
    Trace("line COM" + std::to_string(port_) + " open " + Describe());
    trafficTrace_ = std::make_unique<TrafficTrace>(*this);
    AddPollSource(trafficTrace_.get());
  }
  return opened;
}

bool WiredLine::OpenEndpoint() {
  if (test_ != nullptr) {
    endpoint_ = test_;
    return true;
  }
  switch (wiring_.kind) {
    case Wiring::Kind::kStdio: {
      if (const std::string why = WhyNotHandedDown(STDIN_FILENO, STDOUT_FILENO); !why.empty())
        return Fail(why);
      // From here on the caller's bytes come in on standard input; the keyboard lets go of it.
      HandOverToLine(files_);
      Made(std::make_unique<FdLine>(STDIN_FILENO, STDOUT_FILENO, FdLine::Options{"stdio"}));
      return true;
    }
    case Wiring::Kind::kFd: {
      if (const std::string why = WhyNotHandedDown(wiring_.fd, wiring_.fd); !why.empty())
        return Fail(why);
      // A BBS may hand the caller over as standard input too; then the keyboard lets go of it.
      HandOverToLine(files_);
      FdLine::Options options;
      options.name = "fd:" + std::to_string(wiring_.fd);
      options.telnet = wiring_.telnet;
      Made(std::make_unique<FdLine>(wiring_.fd, wiring_.fd, options));
      return true;
    }
    case Wiring::Kind::kTcp: {
      listener_ = std::make_unique<TcpListener>();
      std::string error;
      if (!listener_->Listen(wiring_.host, wiring_.service, error)) {
        listener_.reset();
        return Fail(error);
      }
      where_ = listener_->Address();
      WriteStandardOutput("Waiting for a caller on " + where_ + " (telnet) ...\r\n");
      answer_ = std::make_unique<Answer>(*this);
      AddPollSource(answer_.get());
      return true;
    }
    case Wiring::Kind::kConnect: {
      connector_ = std::make_unique<TcpConnector>();
      std::string error;
      if (!connector_->Start(wiring_.host, wiring_.service, error)) {
        connector_.reset();
        return Fail(error);
      }
      answer_ = std::make_unique<Answer>(*this);
      AddPollSource(answer_.get());
      return true;
    }
    case Wiring::Kind::kDevice: {
      HandOverToLine(files_);
      std::string error;
      std::unique_ptr<SerialDevice> device = SerialDevice::Open(wiring_.path, error);
      if (!device) return Fail(error);
      Made(std::move(device));
      return true;
    }
    case Wiring::Kind::kMistake:
      return Fail(wiring_.mistake);
    default:
      return Fail("nothing to open");
  }
}

void WiredLine::AnswerCall() {
  if (!Waiting() || answering_ || Halting()) return;
  answering_ = true;
  if (listener_ != nullptr) {
    while (!listener_->HasCaller() && !hungUp_)
      WaitPoint(-1);
  } else {
    // The connector's own timer bounds this wait.
    while (connector_->Connecting() && !hungUp_)
      WaitPoint(-1);
  }
  answering_ = false;
  if (hungUp_) return;
  FdLine::Options options;
  options.ownsFds = true;
  int fd = -1;
  if (listener_ != nullptr) {
    fd = listener_->TakeCaller();
    options.name = "tcp:" + where_;
    options.telnet = true;
  } else {
    where_ = connector_->Address();
    if (!connector_->Connected()) {
      // Nobody answered: a modem that got no carrier.
      early_.clear();
      failed_ = true;
      TellSysop("COM" + std::to_string(port_) + ": cannot connect to " +
                (where_.empty() ? wiring_.host + ":" + wiring_.service : where_) + ": " +
                connector_->Error());
      // The connector stays: the wait point we are in may still have it in its list.
      NoteActivity();
      return;
    }
    fd = connector_->TakeSocket();
    options.name = "connect:" + where_ + (wiring_.telnet ? ",telnet" : "");
    options.telnet = wiring_.telnet;
  }
  Made(std::make_unique<FdLine>(fd, fd, options));
  if (traceOn.line) Trace("line COM" + std::to_string(port_) + " caller on " + Describe());
  // What was kept counts as sent now that it goes to the caller; without one it never left.
  for (char c : early_)
    line_->Send(static_cast<uint8_t>(c));
  traffic_.sent += early_.size();
  early_.clear();
  NoteActivity();
  // The wait point we are in polled before the line existed: one more look sends what was kept
  // and takes what the caller has already typed.
  WaitPoint(0);
}

void WiredLine::Made(std::unique_ptr<FdLine> line) {
  line_ = std::move(line);
  endpoint_ = line_.get();
  if (charset_ != CharsetMode::kCp437) line_->SetCharset(charset_);
}

void WiredLine::SetCharset(CharsetMode mode) {
  charset_ = mode;
  if (line_ != nullptr) line_->SetCharset(mode);
}

CharsetDecision WiredLine::SettleCharset() {
  if (line_ != nullptr) return line_->SettleCharset();
  if (test_ != nullptr) return {};
  return CharsetDecision{charset_ == CharsetMode::kUtf8 ? Charset::kUtf8 : Charset::kCp437,
                         charset_ == CharsetMode::kAuto ? "no caller" : ""};
}

bool WiredLine::HangUp() {
  // A listener that has no caller yet has nobody to lose: the session itself is gone.
  // Nor has a connection still being made.
  if (!opened_ || failed_ || Waiting()) return false;
  hungUp_ = true;
  if (traceOn.line) Trace("line COM" + std::to_string(port_) + " hang-up (SIGHUP)");
  if (line_ != nullptr) line_->HangUp();
  early_.clear();
  NoteActivity();
  return true;
}

bool WiredLine::IsFile(const FileId& id) const {
  for (const FileId& f : files_)
    if (f == id) return true;
  return false;
}

uint8_t WiredLine::TakeByte() {
  if (endpoint_ == nullptr || !endpoint_->ByteReady()) return 0;
  ++traffic_.received;
  return endpoint_->TakeByte();
}

void WiredLine::Send(uint8_t byte) {
  if (endpoint_ != nullptr) {
    if (endpoint_->SendRoom()) ++traffic_.sent;
    endpoint_->Send(byte);
  } else if (Waiting() && SendRoom()) {
    early_ += static_cast<char>(byte);
  }
}

bool WiredLine::TrySend(uint8_t byte) {
  if (endpoint_ != nullptr) {
    if (!endpoint_->TrySend(byte)) return false;
    ++traffic_.sent;
    return true;
  }
  if (!SendRoom()) return false;
  early_ += static_cast<char>(byte);
  return true;
}

bool WiredLine::SendRoom() const {
  if (endpoint_ != nullptr) return endpoint_->SendRoom();
  // What is kept goes out through the caller's character set and telnet once the caller is
  // there (a clear gains a cursor home in every character set), and all of it must fit the
  // line's output buffer then.
  const size_t room = FdLine::kOutputCapacity / (2 * CharsetFilter::kMaxEncodedPerByte);
  return Waiting() && early_.size() + 2 <= room;
}

bool WiredLine::OutputEmpty() const {
  return endpoint_ != nullptr ? endpoint_->OutputEmpty() : early_.empty();
}

bool WiredLine::Drain() {
  // What waits for a listener's caller can only leave once the caller is there.
  if (Waiting()) AnswerCall();
  const bool drained =
      endpoint_ != nullptr ? endpoint_->Drain() : !failed_ && early_.empty() && !hungUp_;
  if (traceOn.line && opened_ && !failed_)
    Trace("line COM" + std::to_string(port_) +
          (drained ? " drain: all sent" : " drain: not all sent, the line takes nothing"));
  return drained;
}

void WiredLine::PurgeInput() {
  if (endpoint_ != nullptr) endpoint_->PurgeInput();
}

void WiredLine::PurgeOutput() {
  if (endpoint_ != nullptr) endpoint_->PurgeOutput();
  early_.clear();
}

inline bool WiredLine::SeenCarrier(bool carrier) const {
  if (traceOn.line && tracedCarrier_ != carrier) TraceCarrier(carrier);
  return carrier;
}

void WiredLine::TraceCarrier(bool carrier) const {
  tracedCarrier_ = carrier;
  Trace("line COM" + std::to_string(port_) + (carrier ? " carrier up" : " carrier lost"));
}

bool WiredLine::Carrier() const {
  return SeenCarrier(!hungUp_ && (endpoint_ != nullptr ? endpoint_->Carrier() : Waiting()));
}

LineEndpoint::ModemInputs WiredLine::ReadModemInputs() const {
  if (endpoint_ == nullptr) return {ClearToSend(), Carrier()};
  ModemInputs inputs = endpoint_->ReadModemInputs();
  inputs.carrier = SeenCarrier(!hungUp_ && inputs.carrier);
  return inputs;
}

bool WiredLine::ClearToSend() const {
  if (endpoint_ != nullptr) return endpoint_->ClearToSend();
  return Waiting();
}

void WiredLine::SetSpeed(uint32_t bps) {
  if (endpoint_ != nullptr) endpoint_->SetSpeed(bps);
}

void WiredLine::SetDtr(bool on) {
  if (endpoint_ != nullptr) endpoint_->SetDtr(on);
}

std::string WiredLine::Describe() const {
  if (line_ != nullptr) return line_->Describe();
  switch (wiring_.kind) {
    case Wiring::Kind::kStdio:
      return "stdio";
    case Wiring::Kind::kFd:
      return "fd:" + std::to_string(wiring_.fd) + (wiring_.telnet ? ",telnet" : "");
    case Wiring::Kind::kTcp:
      return where_.empty() ? "tcp:" + (wiring_.host.empty() ? "127.0.0.1" : wiring_.host) + ":" +
                                  wiring_.service
                            : "tcp:" + where_;
    case Wiring::Kind::kConnect:
      return "connect:" + (where_.empty() ? wiring_.host + ":" + wiring_.service : where_) +
             (wiring_.telnet ? ",telnet" : "");
    case Wiring::Kind::kDevice:
      return wiring_.path;
    default:
      return wiring_.word;
  }
}

}  // namespace pc
