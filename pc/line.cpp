// What each COM port is wired to, read from KORVEX_COM1 .. KORVEX_COM4 the first time the port
// is used.
#include "pc/line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "pc/dos.h"
#include "pc/fd_line.h"
#include "pc/host_console.h"
#include "pc/serial_device.h"
#include "pc/tcp_listener.h"

namespace pc {

namespace {

struct PortWiring {
  LineEndpoint* line = nullptr;
  bool attached = false;  // the wiring was looked at (line may still be null: nothing there)
  bool byTest = false;
};

PortWiring ports[kComPorts + 1];
// The endpoints the machine made; standard input and output is one of them at most, shared by
// every port wired to it.
std::vector<std::unique_ptr<LineEndpoint>>& MachineLines() {
  static std::vector<std::unique_ptr<LineEndpoint>> lines;
  return lines;
}
FdLine* stdioLine = nullptr;
bool hooksInstalled = false;

// SIGHUP: the session is gone, and with it every caller on it.
bool HangUpAllLines() {
  bool any = false;
  for (int port = 1; port <= kComPorts; ++port) {
    if (auto* line = dynamic_cast<FdLine*>(ports[port].line)) {
      line->HangUp();
      any = true;
    }
  }
  return any;
}

void InstallHooks() {
  if (hooksInstalled) return;
  hooksInstalled = true;
  SetHangupHandler(HangUpAllLines);
  AddShutdownHook(CloseAllLines);
}

void Tell(int port, const std::string& wiring, const std::string& why) {
  WriteStandardOutput("COM" + std::to_string(port) + ": cannot use \"" + wiring + "\": " + why +
                      "\r\n");
}

bool ParseNumber(std::string_view s, int& n) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() && end == s.data() + s.size() && n >= 0;
}

LineEndpoint* Keep(std::unique_ptr<LineEndpoint> line) {
  MachineLines().push_back(std::move(line));
  return MachineLines().back().get();
}

LineEndpoint* AttachStdio() {
  if (stdioLine == nullptr) {
    if (fcntl(0, F_GETFL) < 0 || fcntl(1, F_GETFL) < 0) return nullptr;
    // From here on the caller's bytes come in on standard input; the keyboard lets go of it.
    ReleaseStandardInput();
    auto line = std::make_unique<FdLine>(0, 1, FdLine::Options{"stdio"});
    stdioLine = line.get();
    Keep(std::move(line));
  }
  return stdioLine;
}

LineEndpoint* AttachFd(int port, const std::string& wiring, std::string_view target) {
  bool telnet = false;
  if (const size_t comma = target.find(','); comma != std::string_view::npos) {
    if (target.substr(comma + 1) != "telnet") {
      Tell(port, wiring, "the only option after fd:N is telnet");
      return nullptr;
    }
    telnet = true;
    target = target.substr(0, comma);
  }
  int fd = -1;
  if (!ParseNumber(target, fd)) {
    Tell(port, wiring, "not a descriptor number");
    return nullptr;
  }
  if (fcntl(fd, F_GETFL) < 0) {
    Tell(port, wiring, std::strerror(errno));
    return nullptr;
  }
  // A BBS may hand the caller over as standard input itself; then the keyboard lets go of it.
  if (fd == 0) ReleaseStandardInput();
  FdLine::Options options;
  options.name = "fd:" + std::to_string(fd);
  options.telnet = telnet;
  return Keep(std::make_unique<FdLine>(fd, fd, options));
}

LineEndpoint* AttachTcp(int port, const std::string& wiring, std::string_view target) {
  // HOST:PORT, or just PORT for loopback; an IPv6 host comes in brackets.
  const size_t colon = target.rfind(':');
  const std::string host(colon == std::string_view::npos ? "" : target.substr(0, colon));
  const std::string service(colon == std::string_view::npos ? target : target.substr(colon + 1));
  int number = 0;
  if (!ParseNumber(service, number) || number > 65535) {
    Tell(port, wiring, "not a TCP port number");
    return nullptr;
  }
  std::string error;
  std::unique_ptr<FdLine> line = ListenForCaller(host, service, error);
  if (!line) {
    Tell(port, wiring, error);
    return nullptr;
  }
  return Keep(std::move(line));
}

LineEndpoint* AttachDevice(int port, const std::string& wiring) {
  std::string error;
  std::unique_ptr<SerialDevice> device = SerialDevice::Open(wiring, error);
  if (!device) {
    Tell(port, wiring, error);
    return nullptr;
  }
  return Keep(std::move(device));
}

LineEndpoint* Attach(int port) {
  const std::string name = "KORVEX_COM" + std::to_string(port);
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || *value == '\0') {
    // Not named: a BBS that pipes the caller to us, unless standard input is the sysop's own
    // terminal.
    return isatty(0) ? nullptr : AttachStdio();
  }
  const std::string wiring(value);
  const std::string_view w(wiring);
  if (w == "none") return nullptr;  // the sysop says so: no modem on this port
  if (w == "stdio") return AttachStdio();
  if (w.starts_with("fd:")) return AttachFd(port, wiring, w.substr(3));
  if (w.starts_with("tcp:")) return AttachTcp(port, wiring, w.substr(4));
  if (w.starts_with("/")) return AttachDevice(port, wiring);
  Tell(port, wiring, "expected stdio, fd:N, fd:N,telnet, tcp:HOST:PORT, a device path or none");
  return nullptr;
}

}  // namespace

LineEndpoint* ComLine(int port) {
  if (port < 1 || port > kComPorts) return nullptr;
  PortWiring& p = ports[port];
  if (!p.attached) {
    // Marked first: a listener waits at wait points, where this port may be asked for again.
    p.attached = true;
    InstallHooks();
    p.line = Attach(port);
  }
  return p.line;
}

void SetComLineForTest(int port, LineEndpoint* endpoint) {
  if (port < 1 || port > kComPorts) return;
  InstallHooks();
  ports[port] = PortWiring{endpoint, true, true};
}

void ResetComLinesForTest() {
  for (int port = 1; port <= kComPorts; ++port)
    ports[port].byTest = false;
  CloseAllLines();
}

void CloseAllLines() {
  for (int port = 1; port <= kComPorts; ++port)
    if (!ports[port].byTest) ports[port] = PortWiring{};
  std::vector<std::unique_ptr<LineEndpoint>> lines = std::move(MachineLines());
  MachineLines().clear();
  stdioLine = nullptr;
  for (auto& line : lines)
    line->Drain();
  // Destroying them closes what we opened; a device keeps DTR up (HUPCL is off).
  lines.clear();
}

}  // namespace pc
