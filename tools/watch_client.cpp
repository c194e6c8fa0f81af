/*
 * Finds the doors' sockets in a directory, connects to them and carries frames both ways. A
 * DoorLink holds the state of one connection: Connect opens it, ReadFrom feeds raw bytes to its
 * frame parser, and TakeGreeting turns the first frame into a hello, a refusal or an error. Greet
 * does this for many doors at once and closes them again, for a listing; AwaitHello does it for
 * one link and leaves a greeted one open for a session. SendTo is the way back to the door.
 */
#include "tools/watch_client.h"

#include <dirent.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/host/watch_place.h"
#include "tools/watch_terminal.h"
#include "tools/watch_text.h"

namespace watch {

namespace {

// The monotonic clock keeps deadlines right when the system time is changed.
int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Takes the first frames of a door: its hello, or why it will not have us.
void TakeGreeting(DoorLink& link) {
  pc::WatchFrame type;
  std::string payload;
  // Takes one frame at most and none after a greeting, so screen frames that arrived along with
  // the hello stay queued for the session.
  if (link.greeted || !link.refusal.empty() || !link.frames.Next(type, payload)) {
    if (link.frames.Broken() && link.error.empty()) link.error = "speaks no watch protocol";
    return;
  }
  if (type == pc::WatchFrame::kRefused) {
    link.refusal = payload;
  } else if (type == pc::WatchFrame::kHello && pc::ParseWatchHello(payload, link.hello)) {
    link.greeted = true;
  } else {
    link.error = "speaks no watch protocol";
  }
}

bool Finished(const DoorLink& link) {
  return link.greeted || !link.refusal.empty() || !link.error.empty() || link.stale;
}

}  // namespace

// The number alone when the user has no entry: getpwuid_r then returns 0 but leaves found null.
// The name points into buffer, so it is copied before the return.
std::string UserWho(uid_t uid) {
  std::string who = std::to_string(uid);
  passwd entry{}, *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_name != nullptr)
    who += " (" + PrintableText(found->pw_name) + ")";
  return who;
}

// Returns an empty string for an acceptable directory, else the reason. The record must come from
// lstat, since stat follows a link and the symbolic link test could then never match.
std::string ClientDirectoryFault(const struct stat& st, uid_t me, bool named) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  const std::string whose = "user " + UserWho(st.st_uid) + ", mode " + mode;
  if (S_ISLNK(st.st_mode)) return "is a symbolic link (" + whose + ")";
  if (!S_ISDIR(st.st_mode)) return "is not a directory (" + whose + ")";
  if (named) {
    // 022 are the write bits of group and others: 0711 & 022 is 0 and passes, 0770 & 022 is 020
    // and fails.
    if ((st.st_mode & 022) != 0)
      return "has mode " + std::string(mode) + " (user " + UserWho(st.st_uid) +
             "): others than its owner may put sockets in it";
    return std::string();
  }
  // The doors' own rule, as a door of ours would apply it.
  if (pc::WatchDirectoryFault(st, me).empty()) return std::string();
  // The owner is named before the mode, so another user's directory with mode 0700 is not blamed
  // on its mode.
  if (st.st_uid != me)
    return "belongs to user " + UserWho(st.st_uid) + ", mode " + mode + ", not to you (user " +
           UserWho(me) + "): no door of yours uses it, somebody else made it";
  return "has mode " + std::string(mode) + ", not 0700 (user " + UserWho(st.st_uid) +
         "): others may reach into it, so no door uses it";
}

std::vector<DoorSocket> FindSockets(const std::string& dir) {
  std::vector<DoorSocket> found;
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened gives an empty list, the same as one without sockets.
  if (d == nullptr) return found;
  while (const dirent* e = readdir(d)) {
    DoorSocket s;
    if (!pc::ParseWatchSocketName(e->d_name, s.node, s.pid)) continue;
    s.path = dir + "/" + e->d_name;
    found.push_back(s);
  }
  closedir(d);
  // readdir gives no useful order. Pid 0 sorts first within a node, so node1.sock comes before
  // node1-77.sock.
  std::sort(found.begin(), found.end(), [](const DoorSocket& a, const DoorSocket& b) {
    return a.node != b.node ? a.node < b.node : a.pid < b.pid;
  });
  return found;
}

// On failure the link says why, in error or as stale, and a socket already opened is closed again
// with fd back at -1.
bool Connect(const std::string& path, uid_t owner, DoorLink& link) {
  sockaddr_un address{};
  if (!pc::UnixAddress(path, address)) {
    link.error = "the path is too long for a socket";
    return false;
  }
  // Non-blocking, so a door whose queue of connections is full answers with EAGAIN instead of
  // holding up the watcher.
  link.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (link.fd < 0) {
    link.error = std::strerror(errno);
    return false;
  }
  if (connect(link.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // A refused connection means a socket file that nobody listens on, as a killed door leaves it;
    // ENOENT means the file went after the directory was read. Neither is an error to show.
    if (errno == ECONNREFUSED || errno == ENOENT)
      link.stale = true;
    else if (errno == EAGAIN)
      link.error = "too busy to answer";
    else
      link.error = std::strerror(errno);
    close(link.fd);
    link.fd = -1;
    return false;
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel supplies these credentials, so the peer cannot claim another user id in what it
  // sends.
  if (getsockopt(link.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != owner) {
    link.error = "the program on this socket runs as user " + std::to_string(peer.uid) +
                 ", not as the directory's owner: not believed";
    close(link.fd);
    link.fd = -1;
    return false;
  }
  return true;
}

// True means the link is still up, even when nothing was there to read; false means it is over.
// Frames fed earlier can still be taken after a false.
bool ReadFrom(DoorLink& link) {
  if (link.fd < 0) return false;
  char buf[65536];
  const ssize_t n = read(link.fd, buf, sizeof buf);
  if (n > 0) {
    link.frames.Feed(std::string_view(buf, static_cast<size_t>(n)));
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  // An earlier reason is kept, since it tells more than the hang-up after it.
  if (link.error.empty()) link.error = n == 0 ? "hung up" : std::strerror(errno);
  return false;
}

// Sends the whole frame or returns false. A failure may come after part of it has gone out.
bool SendTo(DoorLink& link, pc::WatchFrame type, std::string_view payload) {
  std::string frame;
  pc::AppendWatchFrame(frame, type, payload);
  size_t done = 0;
  const int64_t deadline = NowMs() + 5000;
  while (link.fd >= 0 && done < frame.size()) {
    // MSG_NOSIGNAL turns a write to a door that has gone into an error return; otherwise SIGPIPE
    // could end the watcher.
    const ssize_t n =
        send(link.fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A door that does not read holds a key for a while, never the watcher's end.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && NowMs() < deadline && !Ending()) {
      pollfd p{link.fd, POLLOUT, 0};
      // Waits in short steps so that Ending is asked again at least about every 100 ms, not only
      // after the full 5 seconds.
      poll(&p, 1, 100);
      continue;
    }
    return false;
  }
  return link.fd >= 0;
}

bool AwaitHello(DoorLink& link, int timeoutMs) {
  const int64_t deadline = NowMs() + timeoutMs;
  TakeGreeting(link);
  while (!Finished(link)) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) {
      link.error = "did not answer";
      break;
    }
    pollfd p{link.fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) > 0 && !ReadFrom(link)) {
      // The door may have sent its greeting or refusal before it hung up, so what is buffered is
      // still looked at.
      TakeGreeting(link);
      break;
    }
    TakeGreeting(link);
  }
  return link.greeted;
}

// The result has one link per socket in the same order, failed ones included. All doors share one
// deadline: ten silent doors cost timeoutMs once, not ten times.
std::vector<DoorLink> Greet(const std::vector<DoorSocket>& sockets, uid_t owner, int timeoutMs) {
  std::vector<DoorLink> links(sockets.size());
  for (size_t i = 0; i < sockets.size(); ++i)
    Connect(sockets[i].path, owner, links[i]);
  const int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<DoorLink*> who;
    for (DoorLink& l : links)
      if (l.fd >= 0 && !Finished(l)) {
        // fds[i] and who[i] describe the same door. The pointers stay valid because links is not
        // resized after its creation.
        fds.push_back({l.fd, POLLIN, 0});
        who.push_back(&l);
      }
    const int64_t left = deadline - NowMs();
    if (fds.empty()) break;
    if (left <= 0) {
      for (DoorLink* l : who)
        l->error = "did not answer";
      break;
    }
    // The result is not needed: after a timeout or a signal all revents are 0, and the next pass
    // works out the time left anew.
    poll(fds.data(), fds.size(), static_cast<int>(left));
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const bool more = ReadFrom(*who[i]);
      TakeGreeting(*who[i]);
      if (!more && !Finished(*who[i])) who[i]->error = "hung up";
    }
  }
  // Greeted links are closed too; only what they said is returned.
  for (DoorLink& l : links) {
    if (l.fd >= 0) close(l.fd);
    l.fd = -1;
  }
  return links;
}

}  // namespace watch
