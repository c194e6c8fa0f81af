#include "pc/host/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>

#include "pc/codec/utf8.h"
#include "pc/host/guarded_open.h"
#include "pc/host/sysop.h"

namespace pc {

namespace {

// A line never grows past what one write to a pipe keeps in one piece.
constexpr size_t kLongestLine = 4095;
// Lines kept until the log is opened; older ones make way.
constexpr size_t kEarlyLines = 32;

constexpr int64_t kNameCheckMs = 1000;

constexpr int kLogFlags = O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

int logFd = -1;
std::string logPath;
// When the log last looked whether its name still names the file it has open.
int64_t nameCheckedMs = 0;
bool writeTroubleTold = false;
int logNode = 1;
// Until the program says its node, the node of a line kept for the log is the one known when
// the log opens: a warning from the machine's start belongs to the node the door runs as.
bool nodeSaid = false;
BeforeLogLine beforeLine = nullptr;

// A line kept until the log opens; it is formatted then (the time zone is looked up only for
// a log that exists).
struct EarlyLine {
  int64_t epochMs;
  int node;  // 0: not said yet
  std::string text;
};

std::deque<EarlyLine>& EarlyLines() {
  static std::deque<EarlyLine> lines;
  return lines;
}

int64_t NowEpochMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string Code(unsigned char c) {
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
  return escaped;
}

// The text as a terminal that tails the log may show it: printable UTF-8 as it is, every other
// byte (C0 controls, DEL, bytes that are no UTF-8, C1 controls in either form) as \xHH. It ends
// before the character or code that would take the line past its longest, never in one.
void AppendText(std::string& line, std::string_view text) {
  size_t i = 0;
  std::string piece;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x20 || c == 0x7F ? 0 : utf8::SequenceLength(c);
    bool whole = length > 0 && i + length <= text.size();
    for (size_t k = 1; whole && k < length; ++k)
      whole = utf8::Continues(c, k, static_cast<unsigned char>(text[i + k]));
    const std::string_view sequence = text.substr(i, whole ? length : 1);
    piece.clear();
    if (!whole) {
      piece = Code(c);
    } else if (const uint32_t cp = utf8::Decode(sequence); cp >= 0x80 && cp <= 0x9F) {
      for (const char b : sequence)
        piece += Code(static_cast<unsigned char>(b));
    } else {
      piece = sequence;
    }
    if (line.size() + piece.size() > kLongestLine) break;
    line += piece;
    i += sequence.size();
  }
}

std::string Format(int64_t epochMs, int node, std::string_view text) {
  std::string line = LogPrefix(epochMs, node, static_cast<long>(getpid()));
  AppendText(line, text);
  if (line.size() > kLongestLine) line.resize(kLongestLine);
  line += '\n';
  return line;
}

// A log that cannot take its lines (a full disk, /dev/full, a reader gone) is told once.
void TellWriteTrouble(const std::string& why) {
  if (writeTroubleTold) return;
  writeTroubleTold = true;
  TellSysop("Cannot write the log " + logPath + ": " + why);
}

// A line a full disk took only the first part of would run on into the next line written, by
// this door or another: the last byte of that part, which is already in the file, becomes the
// line's end. It is written where the part ended, past any line appended since.
void EndCutLine() {
  const off_t end = lseek(logFd, 0, SEEK_CUR);  // where the short write left the part's end
  const int flags = fcntl(logFd, F_GETFL);
  if (end <= 0 || flags < 0 || fcntl(logFd, F_SETFL, flags & ~O_APPEND) != 0) return;
  ssize_t n;
  do {
    n = pwrite(logFd, "\n", 1, end - 1);
  } while (n < 0 && errno == EINTR);
  fcntl(logFd, F_SETFL, flags);
}

// logrotate moves the log away while a door runs (and makes a new one, or leaves that to the
// doors), or the sysop removes it: a line goes to the file the log's name names now, made anew
// when there is none. Should that fail, the file already open keeps the lines.
void FollowName() {
  // At most once a second: a traced call writes tens of thousands of lines, and a rotation is
  // followed soon enough.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  const int64_t now = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  if (nameCheckedMs != 0 && now - nameCheckedMs < kNameCheckMs) return;
  nameCheckedMs = now;
  struct stat opened {
  }, named{};
  if (fstat(logFd, &opened) != 0 || !S_ISREG(opened.st_mode)) return;
  if (stat(logPath.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino)
    return;
  std::string refusal;
  const int fd = GuardedOpen(logPath, kLogFlags, 0666, refusal);
  if (fd < 0) return;
  close(logFd);
  logFd = fd;
}

void Put(const std::string& line) {
  if (logFd < 0) return;
  FollowName();
  // One write; a short one (a full disk) is not retried, so no line is ever written in pieces:
  // the part written is ended as a line of its own.
  ssize_t n;
  do {
    n = write(logFd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  // A FIFO whose reader stalls loses lines without a word: the reader may come back.
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
    TellWriteTrouble(std::strerror(errno));
  } else if (n >= 0 && static_cast<size_t>(n) < line.size()) {
    if (n > 0) EndCutLine();
    TellWriteTrouble("a line was written only in part");
  }
}

}  // namespace

std::string LogPrefix(int64_t epochMs, int node, long pid) {
  const time_t seconds = static_cast<time_t>(epochMs / 1000);
  tm local{};
  localtime_r(&seconds, &local);
  char stamp[40];
  strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  char zone[8];
  strftime(zone, sizeof zone, "%z", &local);  // +0200; ISO 8601's extended form is +02:00
  char out[96];
  std::snprintf(out, sizeof out, "%s.%03d%.3s:%.2s node %d pid %ld ", stamp,
                static_cast<int>(epochMs % 1000), zone, zone + 3, node, pid);
  return out;
}

bool OpenLog(const std::string& path, std::string& error) {
  if (logFd >= 0) close(logFd);
  logFd = -1;
  nameCheckedMs = 0;
  std::string refusal;
  const int fd = GuardedOpen(path, kLogFlags, 0666, refusal);
  if (fd < 0) {
    error = refusal.empty() ? std::strerror(errno) : refusal;
    return false;
  }
  logFd = fd;
  logPath = path;
  writeTroubleTold = false;
  for (const EarlyLine& line : EarlyLines())
    Put(Format(line.epochMs, line.node != 0 ? line.node : logNode, line.text));
  EarlyLines().clear();
  return true;
}

bool LogOpen() {
  return logFd >= 0;
}

void CloseLog() {
  if (logFd >= 0) close(logFd);
  logFd = -1;
  EarlyLines().clear();
}

void SetLogNode(int node) {
  logNode = node;
  nodeSaid = true;
}

std::string LogLineText(std::string_view text) {
  return Format(NowEpochMs(), logNode, text);
}

void SetBeforeLogLine(BeforeLogLine hook) {
  beforeLine = hook;
}

void LogLine(std::string_view text) {
  if (beforeLine != nullptr) beforeLine();
  if (logFd >= 0) {
    Put(Format(NowEpochMs(), logNode, text));
    return;
  }
  if (EarlyLines().size() == kEarlyLines) EarlyLines().pop_front();
  EarlyLines().push_back(EarlyLine{NowEpochMs(), nodeSaid ? logNode : 0, std::string(text)});
}

void TellSysop(std::string_view text) {
  WriteSysopScreen(std::string(text) + "\r\n");
  LogLine(text);
  if (!StandardErrorIsSafe()) return;
  // Standard error is often the sysop's terminal, and the text may name what others made (the
  // target of a link): written as the log writes it.
  std::string line;
  AppendText(line, text);
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace pc
