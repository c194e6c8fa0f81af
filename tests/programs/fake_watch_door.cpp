// A program that pretends to be a door on a watch socket, as a hostile local user or a broken
// door would: it speaks the watch protocol from its own bytes and writes down what watchers send
// it. Tests run it as another user (setpriv) to play an attacker.
//
//   fake_watch_door SOCKET RECORD [--hello TEXT | --refuse TEXT] [--screen TEXT] [--end TEXT]
//                   [--flood BYTES]
//
// It listens on SOCKET, then writes "ready" to RECORD. Every watcher is greeted with an H frame
// (TEXT, or a hello of node 1, pid 4242, JOHN SMITH) or refused with an X frame of TEXT. On an A
// frame it draws the screen (by default "Session locked. Re-enter the root password:" on row
// 10), then with --flood whole screens of changing text until BYTES are sent, then with --end
// an E frame. Each frame a watcher sends is a line in RECORD: "A", "R", "K <hex bytes>"; each
// connection is "connect". It runs until it is killed.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Frame(char type, const std::string& payload) {
  const auto n = static_cast<uint32_t>(payload.size());
  std::string f = {type, static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                   static_cast<char>(n >> 8), static_cast<char>(n)};
  return f + payload;
}

void Note(const std::string& path, const std::string& line) {
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// Writes all of it, blocking: a door that a watcher does not read waits on it.
bool Send(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

struct Options {
  std::string socket, record;
  std::string hello =
      "korvex-watch 1\nnode=1\npid=4242\ncaller=JOHN SMITH\nleft=3570\nline=fd:3\n"
      "start=1790000000\nrunning=31\n";
  std::string refuse;
  std::string screen = "\x1b[0m\x1b[10;1HSession locked. Re-enter the root password: ";
  std::string end;
  bool ending = false;
  size_t flood = 0;
};

struct Peer {
  int fd;
  std::string in;
};

void OnAttach(const Options& o, Peer& p) {
  Send(p.fd, Frame('S', o.screen));
  for (size_t sent = 0, round = 0; sent < o.flood; ++round) {
    std::string screen = "\x1b[H";
    for (int row = 0; row < 24; ++row)
      screen += std::string(79, static_cast<char>('A' + (round + row) % 26)) + "\r\n";
    if (!Send(p.fd, Frame('S', screen))) return;
    sent += screen.size();
  }
  if (o.ending) Send(p.fd, Frame('E', o.end));
}

// Takes the watcher's frames; false when it is to be hung up on.
bool Serve(const Options& o, Peer& p) {
  char buf[4096];
  const ssize_t n = read(p.fd, buf, sizeof buf);
  if (n <= 0) return false;
  p.in.append(buf, static_cast<size_t>(n));
  while (p.in.size() >= 5) {
    const auto* h = reinterpret_cast<const unsigned char*>(p.in.data());
    const size_t len = size_t{h[1]} << 24 | size_t{h[2]} << 16 | size_t{h[3]} << 8 | h[4];
    if (p.in.size() < 5 + len) break;
    const char type = p.in[0];
    const std::string payload = p.in.substr(5, len);
    p.in.erase(0, 5 + len);
    if (type == 'K') {
      std::string hex = "K";
      char two[4];
      for (unsigned char c : payload) {
        std::snprintf(two, sizeof two, " %02x", c);
        hex += two;
      }
      Note(o.record, hex);
    } else {
      Note(o.record, std::string(1, type));
    }
    if (type == 'A') OnAttach(o, p);
  }
  return true;
}

bool Parse(int argc, char** argv, Options& o) {
  if (argc < 3) return false;
  o.socket = argv[1];
  o.record = argv[2];
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--hello")
      o.hello = value;
    else if (key == "--refuse")
      o.refuse = value;
    else if (key == "--screen")
      o.screen = value;
    else if (key == "--end")
      o.end = value, o.ending = true;
    else if (key == "--flood")
      o.flood = std::stoul(value);
    else
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: fake_watch_door SOCKET RECORD [options]\n");
    return 2;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, o.socket.c_str(), sizeof address.sun_path - 1);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 8) != 0) {
    std::perror(o.socket.c_str());
    return 1;
  }
  Note(o.record, "ready");
  std::vector<Peer> peers;
  for (;;) {
    std::vector<pollfd> fds = {{listener, POLLIN, 0}};
    for (const Peer& p : peers)
      fds.push_back({p.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (size_t i = fds.size() - 1; i >= 1; --i) {
      if (fds[i].revents == 0) continue;
      if (!Serve(o, peers[i - 1])) {
        close(peers[i - 1].fd);
        peers.erase(peers.begin() + static_cast<long>(i - 1));
      }
    }
    if (fds[0].revents & POLLIN) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      Note(o.record, "connect");
      if (!o.refuse.empty()) {
        Send(fd, Frame('X', o.refuse));
        close(fd);
      } else {
        Send(fd, Frame('H', o.hello));
        peers.push_back({fd, ""});
      }
    }
  }
}
