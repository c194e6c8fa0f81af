#include "pc/machine/watch_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "pc/codec/cp437.h"
#include "pc/codec/renderer.h"
#include "pc/codec/watch_protocol.h"
#include "pc/host/clock.h"
#include "pc/host/idle.h"
#include "pc/host/key_feed.h"
#include "pc/host/log.h"
#include "pc/host/watch_place.h"
#include "pc/machine/dos.h"
#include "pc/machine/video.h"

namespace pc {

namespace {

// A watcher sends keys a few at a time; nothing it says is long.
constexpr size_t kLongestWatcherFrame = 4096;
// Most a watcher's bytes are read in one wait point: a flood of keys cannot hold the door.
constexpr size_t kWatcherReadBytes = 4096;
constexpr std::string_view kWatcherFrames = "AKR";

class Watcher : public PollSource {
 public:
  // Takes the accepted descriptor over and greets the peer.
  void Start(int fd, uid_t uid, pid_t pid);
  bool Open() const { return fd_ >= 0; }
  bool Attached() const { return fd_ >= 0 && attached_; }
  // The door ends: the last picture and the end line, then hang up.
  void End(std::string_view line);
  void Close(std::string_view why);

  int PollFd() const override { return fd_; }
  short PollEvents() const override;
  void OnPoll(short revents) override;
  void Flush() override;
  int TimerMs() const override;

 private:
  void Send(WatchFrame type, std::string_view payload);
  void Write();
  void Read();
  void Serve(WatchFrame type, const std::string& payload);
  // Draws what changed since the last picture it got; false when it fell behind and was dropped.
  bool Draw();

  int fd_ = -1;
  uid_t uid_ = 0;
  pid_t pid_ = 0;
  uint64_t connectedMs_ = 0;
  bool attached_ = false;
  bool drawnOnce_ = false;
  Frame drawn_;
  std::string out_;
  WatchFrameReader in_{kWatcherFrames, kLongestWatcherFrame};
  KeyFeed keys_{"watch", false};
};

class Listener : public PollSource {
 public:
  int PollFd() const override { return fd_; }
  short PollEvents() const override { return fd_ >= 0 ? POLLIN : 0; }
  void OnPoll(short revents) override;

  int fd_ = -1;
};

struct Offer {
  Listener listener;
  std::string path;
  dev_t device = 0;  // the socket file we made, so that only it is removed
  ino_t inode = 0;
  int lock = -1;  // the lock beside it, held while the screen is offered
  int node = 0;
  WatchCallReport report = nullptr;
  std::string endLine;
  // Made when first needed and never freed: a door nobody watches keeps none of them.
  std::unique_ptr<Watcher> watchers[kMostWatchers];
};

Offer& O() {
  static auto* offer = new Offer;
  return *offer;
}

std::string PeerName(uid_t uid, pid_t pid) {
  return "user " + std::to_string(uid) + " pid " + std::to_string(pid);
}

std::string Hello() {
  WatchHello h;
  h.node = O().node;
  h.pid = static_cast<long>(getpid());
  const WatchCall call = O().report != nullptr ? O().report() : WatchCall{};
  h.caller = Cp437TextToUtf8(call.caller);
  h.line = call.line;
  h.timeLimited = call.timeLimited;
  h.secondsLeft = call.secondsLeft;
  const uint64_t now = MonotonicMs();
  h.runningSeconds = static_cast<int64_t>(now > call.startMs ? (now - call.startMs) / 1000 : 0);
  h.startEpoch = static_cast<int64_t>(std::time(nullptr)) - h.runningSeconds;
  return EncodeWatchHello(h);
}

// Removes the socket file, if it is still the one this door made, then lets go of its lock.
void RemoveSocketFile() {
  Offer& o = O();
  if (o.path.empty()) return;
  struct stat st {};
  if (lstat(o.path.c_str(), &st) == 0 && st.st_dev == o.device && st.st_ino == o.inode)
    unlink(o.path.c_str());
  ReleaseWatchLock(o.lock, WatchLockPath(o.path));
  o.lock = -1;
  o.path.clear();
}

void EndWatchAtHalt() {
  CloseWatch();
}

// An end that does not go through Halt (exit from a library, say) takes the file away at least.
void RemoveAtExit() {
  RemoveSocketFile();
}

void Watcher::Start(int fd, uid_t uid, pid_t pid) {
  fd_ = fd;
  uid_ = uid;
  pid_ = pid;
  connectedMs_ = MonotonicMs();
  attached_ = drawnOnce_ = false;
  out_.clear();
  in_ = WatchFrameReader(kWatcherFrames, kLongestWatcherFrame);
  keys_.Reset();
  AddPollSource(this);
  Send(WatchFrame::kHello, Hello());
}

int Watcher::TimerMs() const {
  if (fd_ < 0) return -1;
  if (attached_) return keys_.TimerMs();
  // Until the attach is due; a key timer of its own it has none yet.
  const uint64_t now = MonotonicMs();
  const uint64_t due = connectedMs_ + kWatcherAttachMs;
  return now >= due ? 0 : static_cast<int>(due - now);
}

void Watcher::Close(std::string_view why) {
  if (fd_ < 0) return;
  if (attached_ && LogOpen()) LogLine("watch: " + PeerName(uid_, pid_) + " " + std::string(why));
  RemovePollSource(this);
  close(fd_);
  fd_ = -1;
  attached_ = false;
  out_.clear();
  // Half a key sequence from a watcher that went is no key.
  keys_.Reset();
}

short Watcher::PollEvents() const {
  if (fd_ < 0) return 0;
  return static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT));
}

void Watcher::Send(WatchFrame type, std::string_view payload) {
  AppendWatchFrame(out_, type, payload);
  Write();
}

void Watcher::Write() {
  size_t done = 0;
  while (fd_ >= 0 && done < out_.size()) {
    const ssize_t n =
        send(fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        Close("left");
        return;
      }
      break;
    }
  }
  out_.erase(0, done);
}

bool Watcher::Draw() {
  const Frame& now = Video().frame;
  const std::string bytes = RenderFrame(drawn_, now, !drawnOnce_);
  if (bytes.empty()) return true;
  if (out_.size() + bytes.size() + kWatchHeaderBytes > kWatcherOutputLimit) {
    // It stopped reading: the door does not wait for it, and keeps no more for it.
    Close("fell behind and was dropped");
    return false;
  }
  AppendWatchFrame(out_, WatchFrame::kScreen, bytes);
  drawn_ = now;
  drawnOnce_ = true;
  return true;
}

void Watcher::Flush() {
  if (fd_ < 0) return;
  if (attached_ && !Draw()) return;
  if (!out_.empty()) Write();
}

void Watcher::Serve(WatchFrame type, const std::string& payload) {
  switch (type) {
    case WatchFrame::kAttach:
      if (!attached_ && LogOpen()) LogLine("watch: " + PeerName(uid_, pid_) + " attached");
      attached_ = true;
      drawnOnce_ = false;
      // What the door keeps up to date only for those who look is brought up to date before
      // the first picture.
      NoteLook();
      break;
    case WatchFrame::kRedraw:
      drawnOnce_ = false;
      break;
    case WatchFrame::kKeys:
      if (attached_) keys_.Feed(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
      break;
    default:
      break;
  }
}

void Watcher::Read() {
  char buf[kWatcherReadBytes];
  const ssize_t n = read(fd_, buf, sizeof buf);
  if (n == 0) {
    Close("left");
    return;
  }
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Close("left");
    return;
  }
  in_.Feed(std::string_view(buf, static_cast<size_t>(n)));
  WatchFrame type;
  std::string payload;
  while (fd_ >= 0 && in_.Next(type, payload))
    Serve(type, payload);
  if (in_.Broken()) Close("sent what is no watcher's frame");
}

void Watcher::OnPoll(short revents) {
  if (fd_ < 0) return;
  // A hang-up or an error is told by the read, which finds the end or the error itself.
  if (revents & (POLLIN | POLLHUP | POLLERR)) Read();
  if (fd_ >= 0 && (revents & POLLOUT)) Write();
  if (fd_ >= 0 && !attached_ && MonotonicMs() - connectedMs_ >= kWatcherAttachMs) {
    // A listing has its hello long before this; whatever still holds a slot unattached is
    // hung up on, so that connections left open cannot keep every sysop out.
    if (LogOpen())
      LogLine("watch: " + PeerName(uid_, pid_) + " did not attach within " +
              std::to_string(kWatcherAttachMs / 1000) + " s and was hung up on");
    Close("did not attach");
  }
  if (fd_ >= 0) keys_.SettleIfDue();
}

void Watcher::End(std::string_view line) {
  if (fd_ < 0) return;
  if (attached_ && Draw()) AppendWatchFrame(out_, WatchFrame::kEnd, line);
  Write();
  Close("saw the door end");
}

// Tells a peer that may not watch why, and hangs up without reading a byte of it.
void Refuse(int fd, std::string_view why) {
  std::string frame;
  AppendWatchFrame(frame, WatchFrame::kRefused, why);
  (void)!send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  close(fd);
}

void Listener::OnPoll(short revents) {
  if (fd_ < 0 || !(revents & POLLIN)) return;
  // The few waiting now; more wait for the next wait point.
  for (int i = 0; i < kMostWatchers; ++i) {
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
      close(fd);
      continue;
    }
    if (peer.uid != geteuid() && peer.uid != 0) {
      LogLine("watch: refused " + PeerName(peer.uid, peer.pid) +
              ": only the door's own user and root may watch");
      Refuse(fd, "only the door's own user (" + std::to_string(geteuid()) +
                     ") and root may watch this door");
      continue;
    }
    Watcher* slot = nullptr;
    for (auto& w : O().watchers) {
      if (!w) w = std::make_unique<Watcher>();
      if (!w->Open()) {
        slot = w.get();
        break;
      }
    }
    if (slot == nullptr) {
      Refuse(fd, "this door has " + std::to_string(kMostWatchers) + " watchers already");
      continue;
    }
    slot->Start(fd, peer.uid, peer.pid);
  }
}

}  // namespace

bool OfferWatch(int node, WatchCallReport report) {
  CloseWatch();
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    AddShutdownHook(EndWatchAtHalt);
    std::atexit(RemoveAtExit);
  }
  Offer& o = O();
  o.node = node;
  o.report = report;
  o.endLine.clear();
  const std::string dir = WatchDirectory();
  std::string error;
  if (!PrepareWatchDirectory(dir, geteuid(), error)) {
    LogLine("watch: no watch socket: " + error);
    return false;
  }
  std::string path;
  const int fd = ListenForWatchers(dir, node, static_cast<long>(getpid()), path, o.lock, error);
  if (fd < 0) {
    LogLine("watch: no watch socket: " + error);
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    o.device = st.st_dev;
    o.inode = st.st_ino;
  }
  o.path = path;
  o.listener.fd_ = fd;
  AddPollSource(&o.listener);
  if (LogOpen()) LogLine("watch: the local screen is offered on " + path);
  return true;
}

void SetWatchEndLine(std::string_view line) {
  O().endLine = std::string(line);
}

void CloseWatch() {
  Offer& o = O();
  const std::string line =
      !o.endLine.empty() ? o.endLine : "end status=" + std::to_string(ExitCode);
  for (auto& w : o.watchers)
    if (w) w->End(line);
  if (o.listener.fd_ >= 0) {
    RemovePollSource(&o.listener);
    close(o.listener.fd_);
    o.listener.fd_ = -1;
  }
  RemoveSocketFile();
}

const std::string& WatchSocketPath() {
  return O().path;
}

int AttachedWatchers() {
  int n = 0;
  for (auto& w : O().watchers)
    if (w && w->Attached()) ++n;
  return n;
}

}  // namespace pc
