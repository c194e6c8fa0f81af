/*
 * Starts the door as a child process and plays the people around it: the sysop on a pipe and the
 * caller on one end of a socketpair. Start creates both channels and the child, so it must run
 * before any method that uses them. Nothing reads the caller's end in the background; bytes reach
 * received_ only through Pump, which the waiting methods call again and again so that the door
 * cannot stall on a full socket. The free functions below build the configuration and drop files a
 * node needs, and turn received bytes into comparable text.
 */
#include "tests/integration/door_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "pc/codec/cp437.h"

DoorRun::DoorRun() {
  // A write to a door that has already ended must fail with EPIPE instead of killing the whole
  // test program. The setting is process-wide and stays after this object is gone.
  signal(SIGPIPE, SIG_IGN);
}

DoorRun::~DoorRun() {
  if (caller_ >= 0) close(caller_);
  if (keys_ >= 0) close(keys_);
}

void DoorRun::Start() {
  ChildOptions o;
  o.program = "showdisc";
  o.args = args;
  o.cwd = node.Path();
  // The watch socket in the node's own directory, where no other test's doors are.
  o.env = {"KORVEX_CONSOLE=none", "KORVEX_SCREEN_DUMP=" + node.File("screen.txt"),
           "KORVEX_MACHINE=", "KORVEX_WATCH_DIR=" + node.File("watch")};
  o.stderrPath = node.File("stderr.txt");
  // Both early returns in Start leave child_ empty, and WaitForExit and Signal use child_ without
  // checking it.
  int keyPipe[2];
  if (pipe(keyPipe) != 0) return;
  if (standardClosed)
    o.stdinPath = o.stdoutPath = o.stderrPath = "";
  else
    o.passFds.push_back({0, keyPipe[0]});
  int pair[2] = {-1, -1};
  if (withCaller) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    if (callerBufferBytes > 0) {
      // Both ends are shrunk so that either direction fills after little data. The kernel adjusts
      // the size asked for, hence only a rough limit.
      for (int fd : pair) {
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &callerBufferBytes, sizeof callerBufferBytes);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &callerBufferBytes, sizeof callerBufferBytes);
      }
    }
    o.passFds.push_back({3, pair[1]});
    // All four ports lead to the same descriptor, so a drop file naming any of COM1 to COM4
    // reaches this caller.
    for (int port = 1; port <= 4 && wirePorts; ++port)
      o.env.push_back("KORVEX_COM" + std::to_string(port) + "=fd:3");
  } else if (wirePorts) {
    for (int port = 1; port <= 4; ++port)
      o.env.push_back("KORVEX_COM" + std::to_string(port) + "=none");
  }
  o.passFds.insert(o.passFds.end(), moreFds.begin(), moreFds.end());
  o.env.insert(o.env.end(), env.begin(), env.end());
  child_ = std::make_unique<ChildProcess>(o);
  // The door's ends must be closed here once the child has them. While a copy of pair[1] stayed
  // open, a write to an ended door would not fail, and CallerFloods would wait out its whole time.
  close(keyPipe[0]);
  keys_ = keyPipe[1];
  if (withCaller) {
    close(pair[1]);
    caller_ = pair[0];
    // Pump reads until nothing is left and CallerFloods writes until the buffer is full; both
    // would hang on a blocking descriptor. The door's end keeps its own mode.
    fcntl(caller_, F_SETFL, O_NONBLOCK);
  }
}

void DoorRun::CallerTypes(const std::string& bytes) {
  // One attempt without a retry: what does not fit in the socket buffer is dropped, so long input
  // belongs in CallerFloods.
  if (caller_ >= 0) (void)!write(caller_, bytes.data(), bytes.size());
}

void DoorRun::SysopTypes(const std::string& bytes) {
  if (keys_ >= 0) (void)!write(keys_, bytes.data(), bytes.size());
}

size_t DoorRun::CallerFloods(const std::string& bytes, int timeoutMs) {
  size_t sent = 0;
  for (int waited = 0; caller_ >= 0 && sent < bytes.size() && waited <= timeoutMs;) {
    const ssize_t n = write(caller_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;  // the door is gone
    // The door may itself be blocked sending to the caller; emptying that direction lets it get
    // back to reading. Only rounds without progress count towards timeoutMs, 10 each.
    Pump(0);
    pollfd p{caller_, POLLOUT, 0};
    poll(&p, 1, 10);
    waited += 10;
  }
  return sent;
}

void DoorRun::HangUp() {
  if (caller_ >= 0) {
    // What the door sent before the hang-up is saved first, since with caller_ at -1 Pump reads
    // nothing more.
    Pump(0);
    close(caller_);
    caller_ = -1;
  }
}

void DoorRun::Pump(int timeoutMs) {
  if (caller_ < 0) return;
  if (!callerReads) {
    // Polling no descriptors is a plain sleep, which keeps the callers' time counting right while
    // the socket fills up unread.
    poll(nullptr, 0, timeoutMs);
    return;
  }
  pollfd p{caller_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return;
  char buf[8192];
  for (;;) {
    const ssize_t n = read(caller_, buf, sizeof buf);
    // Covers a drained socket (EAGAIN) as well as the door's end being closed.
    if (n <= 0) return;
    received_.append(buf, static_cast<size_t>(n));
  }
}

bool DoorRun::WaitForCaller(const std::string& what, int timeoutMs) {
  // The search covers everything received since the start, so text from an earlier screen matches
  // at once. The check after the loop is for bytes brought by the last Pump.
  for (int waited = 0; waited <= timeoutMs; waited += 10) {
    if (received_.find(what) != std::string::npos) return true;
    Pump(10);
  }
  return received_.find(what) != std::string::npos;
}

void DoorRun::AnswerRipWith(const std::string& answer, int timeoutMs) {
  if (WaitForCaller("\x1B[!", timeoutMs)) CallerTypes(answer);
}

int DoorRun::WaitForExit(int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 20) {
    // A door blocked on output nobody reads would never exit, so reading goes on between the short
    // waits. The Pump after the exit collects what was still in the socket.
    Pump(0);
    if (child_->Wait(20)) {
      Pump(0);
      return child_->ExitCode();
    }
  }
  return -1;
}

void DoorRun::Signal(int sig) {
  child_->Signal(sig);
}

const std::string& DoorRun::Received() {
  Pump(0);
  return received_;
}

std::vector<std::string> DoorRun::ScreenRows() const {
  std::vector<std::string> rows;
  std::istringstream in(Snapshot());
  std::string line;
  while (rows.size() < 25 && std::getline(in, line))
    rows.push_back(line);
  return rows;
}

std::string ConfigText(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines)
    s += l + "\r\n";
  return s;
}

void WriteDoorSysNode(const ScratchDir& node) {
  node.Write("tavo.bbs", "Encarta 97\r\n");
  node.Write("DOOR.SYS", DoorSysText(1, "John Smith", 60, "GR"));
  node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS"}));
}

std::string DoorSysText(int port, const std::string& name, int minutes,
                        const std::string& graphics) {
  std::vector<std::string> l = {"COM" + std::to_string(port) + ":",
                                "38400",
                                "8",
                                "1",
                                "38400",
                                "Y",
                                "Y",
                                "Y",
                                "Y",
                                name,
                                "Springfield",
                                "555-0100",
                                "555-0101",
                                "SECRET",
                                "100",
                                "12",
                                "12/22/26",
                                std::to_string(minutes * 60),
                                std::to_string(minutes),
                                graphics};
  while (l.size() < 52)
    l.push_back("0");
  return ConfigText(l);
}

std::string Door32Text(int commType, int handle, const std::string& realName,
                       const std::string& alias, int minutes, int emulation, int node) {
  return ConfigText({std::to_string(commType), std::to_string(handle), "38400", "Test BBS 1.0",
                     "17", realName, alias, "100", std::to_string(minutes),
                     std::to_string(emulation), std::to_string(node)});
}

std::string DoorBytesOf(const std::string& received) {
  static const std::string kClearHomed = "\x1B[2J\x1B[H";
  std::string out = received;
  // The clear is 4 bytes long and the home after it 3, so erasing 3 bytes at offset 4 keeps the
  // clear.
  for (size_t at = out.find(kClearHomed); at != std::string::npos; at = out.find(kClearHomed, at))
    out.erase(at + 4, 3);
  return out;
}

ChildOptions ListenerDoor(const ScratchDir& node, int port) {
  ChildOptions o;
  o.program = "showdisc";
  o.cwd = node.Path();
  o.env = {"KORVEX_COM1=tcp:127.0.0.1:" + std::to_string(port), "KORVEX_CONSOLE=none",
           "KORVEX_MACHINE=", "KORVEX_LOG=" + node.File("door.log")};
  return o;
}

std::string HighBytesAsUtf8(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    // Plain char may be signed, and then 9Bh would compare as negative and never reach the
    // conversion.
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x80)
      out += pc::Cp437HighToUtf8(b);
    else
      out += c;
  }
  return out;
}
