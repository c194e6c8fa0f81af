#include "pc/host/host_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace pc {

namespace {

FileId FromStat(const struct stat& st) {
  FileId id;
  id.valid = true;
  if (S_ISCHR(st.st_mode)) {
    // /dev/pts/3 by name and the descriptor the BBS handed down are two inodes of one device.
    id.dev = st.st_rdev;
    id.ino = 0;
  } else {
    id.dev = st.st_dev;
    id.ino = st.st_ino;
  }
  return id;
}

// One file the machine holds through one or more descriptors.
struct Held {
  FileId id;
  bool terminal = false;
  termios found{};                   // the settings it had when the first holder came
  termios wanted{};                  // the machine's settings for it
  bool derived = true;               // wanted is raw mode made from `found`
  std::vector<int> fds;              // the descriptors held, once per hold
  std::vector<int> madeNonBlocking;  // where the machine set O_NONBLOCK
};

// Never destroyed: the last restore runs from atexit, after static objects may be gone.
std::vector<Held>& Files() {
  static auto* files = new std::vector<Held>;
  return *files;
}

bool givenBack = false;

// Giving a terminal back must work from the background too (a door put in the background
// still ends and restores its terminal): a blocked SIGTTOU lets tcsetattr through.
class TtouBlocked {
 public:
  TtouBlocked() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTTOU);
    sigprocmask(SIG_BLOCK, &s, &old_);
  }
  ~TtouBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  TtouBlocked(const TtouBlocked&) = delete;
  TtouBlocked& operator=(const TtouBlocked&) = delete;

 private:
  sigset_t old_;
};

void SetNonBlocking(int fd, bool on) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  const int next = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  if (next != flags) fcntl(fd, F_SETFL, next);
}

Held* Find(const FileId& id) {
  for (Held& h : Files())
    if (h.id == id) return &h;
  return nullptr;
}

Held* FindHolding(int fd) {
  for (Held& h : Files())
    if (std::find(h.fds.begin(), h.fds.end(), fd) != h.fds.end()) return &h;
  return nullptr;
}

void Apply(Held& h) {
  if (h.terminal && !h.fds.empty()) tcsetattr(h.fds.front(), TCSANOW, &h.wanted);
  for (int fd : h.madeNonBlocking)
    SetNonBlocking(fd, true);
}

// The file as it was found, through any descriptor still held (or `via`).
void PutBack(Held& h, int via, bool keepHupclOff) {
  TtouBlocked ttou;
  if (h.terminal) {
    termios t = h.found;
    if (keepHupclOff) t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    tcsetattr(via >= 0 ? via : h.fds.front(), TCSANOW, &t);
  }
  for (int fd : h.madeNonBlocking)
    SetNonBlocking(fd, false);
}

}  // namespace

FileId IdentifyDescriptor(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return FileId{};
  return FromStat(st);
}

FileId IdentifyPath(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return FileId{};
  return FromStat(st);
}

termios RawSettings(const termios& t) {
  termios raw = t;
  cfmakeraw(&raw);
  // A caller's XON and XOFF are keys like any other, and nothing of ours waits for them.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void HoldDescriptor(int fd, const termios* settings) {
  const FileId id = IdentifyDescriptor(fd);
  if (!id.valid) return;
  Held* h = Find(id);
  if (h == nullptr) {
    Files().push_back(Held{});
    h = &Files().back();
    h->id = id;
    h->terminal = tcgetattr(fd, &h->found) == 0;
    h->wanted = RawSettings(h->found);
  }
  h->fds.push_back(fd);
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) {
    if (std::find(h->madeNonBlocking.begin(), h->madeNonBlocking.end(), fd) ==
        h->madeNonBlocking.end())
      h->madeNonBlocking.push_back(fd);
  }
  if (settings != nullptr) {
    h->wanted = *settings;
    h->derived = false;
  }
  if (!givenBack) Apply(*h);
}

void ChangeHeldSettings(int fd, const termios& settings) {
  Held* h = FindHolding(fd);
  if (h == nullptr || !h->terminal) return;
  h->wanted = settings;
  h->derived = false;
  if (!givenBack) tcsetattr(fd, TCSANOW, &h->wanted);
}

void ReleaseDescriptor(int fd, bool closing, bool keepHupclOff) {
  Held* h = FindHolding(fd);
  if (h == nullptr) return;
  h->fds.erase(std::find(h->fds.begin(), h->fds.end(), fd));
  const bool stillHeldHere = std::find(h->fds.begin(), h->fds.end(), fd) != h->fds.end();
  if (!h->fds.empty()) {
    if (closing && !stillHeldHere) {
      // Its own open file goes with it; nothing to give back there.
      auto& m = h->madeNonBlocking;
      m.erase(std::remove(m.begin(), m.end(), fd), m.end());
    }
    return;
  }
  if (!givenBack) PutBack(*h, fd, keepHupclOff);
  Files().erase(Files().begin() + (h - Files().data()));
}

void GiveBackDescriptors() {
  if (givenBack) return;
  for (Held& h : Files())
    PutBack(h, -1, false);
  givenBack = true;
}

void TakeBackDescriptors() {
  if (!givenBack) return;
  givenBack = false;
  for (Held& h : Files()) {
    if (h.terminal && tcgetattr(h.fds.front(), &h.found) == 0 && h.derived)
      h.wanted = RawSettings(h.found);
    Apply(h);
  }
}

void ReapplyHeldSettings() {
  if (givenBack) return;
  for (Held& h : Files())
    Apply(h);
}

bool DescriptorsGivenBack() {
  return givenBack;
}

void RestoreAllDescriptors() {
  if (!givenBack)
    for (Held& h : Files())
      PutBack(h, -1, false);
  Files().clear();
  givenBack = false;
}

}  // namespace pc
