// The one reader of KORVEX_COM1 .. KORVEX_COM4 and KORVEX_CONSOLE, and the table of what each
// COM port is wired to.
#include "pc/machine/wiring.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "pc/host/signals.h"
#include "pc/host/sysop.h"
#include "pc/host/trace.h"
#include "pc/machine/dos.h"
#include "pc/machine/wired_line.h"
#include "pc/machine/wiring_word.h"

namespace pc {

namespace {

struct PortWiring {
  WiredLine* line = nullptr;
  bool byTest = false;
  bool named = false;  // KORVEX_COMn was set, to anything
};

PortWiring ports[kComPorts + 1];
bool built = false;
// The endpoints the machine built; standard input and output is one of them at most, shared by
// every port wired to it.
std::vector<std::unique_ptr<WiredLine>>& MachineLines() {
  static auto* lines = new std::vector<std::unique_ptr<WiredLine>>;
  return *lines;
}
// The lines made for the endpoints tests wired.
std::vector<std::unique_ptr<WiredLine>>& TestLines() {
  static auto* lines = new std::vector<std::unique_ptr<WiredLine>>;
  return *lines;
}
std::vector<LineConnector>& Connectors() {
  static std::vector<LineConnector> connectors;
  return connectors;
}

void Connect(int port) {
  for (LineConnector c : Connectors())
    c(port, ports[port].line);
}

// SIGHUP: the session is gone, and with it every caller on it.
bool HangUpAllLines() {
  bool any = false;
  for (int port = 1; port <= kComPorts; ++port)
    if (ports[port].line != nullptr && ports[port].line->HangUp()) any = true;
  return any;
}

std::string Variable(int port) {
  return "KORVEX_COM" + std::to_string(port);
}

// The sysop's messages and the console keep off the files of the lines (pc/host/sysop.h). Named
// at load, not at machine start: a message written before the machine starts must keep off them
// too, and asking builds the wiring.
[[maybe_unused]] const bool kLineFilesNamed = (SetLineFileCheck(IsLineFile), true);

void Build() {
  if (built) return;
  built = true;
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    SetHangupHandler(HangUpAllLines);
    AddShutdownHook(CloseAllLines);
  }
  WiredLine* stdio = nullptr;
  for (int port = 1; port <= kComPorts; ++port) {
    if (ports[port].byTest) continue;
    const char* value = std::getenv(Variable(port).c_str());
    Wiring w = ParseWiring(value != nullptr ? value : "");
    const bool named = w.kind != Wiring::Kind::kUnnamed;
    ports[port].named = named;
    // Not named: a BBS that pipes the caller to us, unless standard input is the sysop's own
    // terminal.
    if (w.kind == Wiring::Kind::kUnnamed) {
      if (isatty(STDIN_FILENO)) continue;
      w.kind = Wiring::Kind::kStdio;
      w.word = "stdio";
    }
    if (w.kind == Wiring::Kind::kNone) continue;  // the sysop says so: no modem on this port
    if (w.kind == Wiring::Kind::kStdio && stdio != nullptr) {
      if (named) stdio->NameIt();
      ports[port].line = stdio;
      continue;
    }
    MachineLines().push_back(std::make_unique<WiredLine>(port, std::move(w), named));
    ports[port].line = MachineLines().back().get();
    if (MachineLines().back()->IsStdio()) stdio = MachineLines().back().get();
  }
  for (int port = 1; port <= kComPorts; ++port) {
    if (traceOn.line && !ports[port].byTest)
      Trace("line COM" + std::to_string(port) +
            (ports[port].line != nullptr ? " wired to " + ports[port].line->Describe()
                                         : " not connected"));
    Connect(port);
  }
}

}  // namespace

WiredLine* ComLine(int port) {
  if (port < 1 || port > kComPorts) return nullptr;
  Build();
  return ports[port].line;
}

void UnwireAllPorts() {
  Build();
  for (int port = 1; port <= kComPorts; ++port) {
    if (ports[port].line == nullptr || ports[port].byTest) continue;
    ports[port].line = nullptr;
    Connect(port);
  }
}

std::string ComLineName(int port) {
  WiredLine* line = ComLine(port);
  return line != nullptr ? line->Describe() : "none";
}

bool IsLineFile(const FileId& id, bool namedOnly) {
  if (!id.valid) return false;
  Build();
  for (int port = 1; port <= kComPorts; ++port) {
    const WiredLine* line = ports[port].line;
    if (line != nullptr && (!namedOnly || line->Named()) && line->IsFile(id)) return true;
  }
  return false;
}

void SetLineCharset(int port, CharsetMode mode) {
  if (WiredLine* line = ComLine(port)) line->SetCharset(mode);
}

CharsetDecision SettleLineCharset(int port) {
  WiredLine* line = ComLine(port);
  return line != nullptr ? line->SettleCharset() : CharsetDecision{};
}

void AddLineConnector(LineConnector connector) {
  Build();
  Connectors().push_back(connector);
  for (int port = 1; port <= kComPorts; ++port)
    connector(port, ports[port].line);
}

bool WireInheritedLine(int port, int fd) {
  if (port < 1 || port > kComPorts || fd < 0) return false;
  Build();
  if (ports[port].byTest || ports[port].named) return false;
  Wiring w;
  w.kind = Wiring::Kind::kFd;
  w.fd = fd;
  w.word = "fd:" + std::to_string(fd);
  // Named: the BBS said where its caller is, so standard input is no keyboard if it is that
  // socket too. A default wiring this replaces (standard input and output) stays with the
  // other ports that have it.
  MachineLines().push_back(std::make_unique<WiredLine>(port, std::move(w), true));
  ports[port].line = MachineLines().back().get();
  Connect(port);
  return true;
}

void SetComLineForTest(int port, LineEndpoint* endpoint, bool named) {
  if (port < 1 || port > kComPorts) return;
  Build();
  WiredLine* before = ports[port].byTest ? ports[port].line : nullptr;
  WiredLine* line = nullptr;
  if (endpoint != nullptr) {
    TestLines().push_back(std::make_unique<WiredLine>(port, endpoint, named));
    line = TestLines().back().get();
  }
  ports[port] = PortWiring{line, true, named};
  Connect(port);
  // Nothing holds the line it replaced any more.
  std::erase_if(TestLines(), [before](const auto& l) { return l.get() == before; });
}

void ResetComLinesForTest() {
  for (int port = 1; port <= kComPorts; ++port)
    ports[port].byTest = false;
  CloseAllLines();
  TestLines().clear();
  Build();
}

void CloseAllLines() {
  for (int port = 1; port <= kComPorts; ++port)
    if (!ports[port].byTest) ports[port] = PortWiring{};
  std::vector<std::unique_ptr<WiredLine>> lines = std::move(MachineLines());
  MachineLines().clear();
  built = false;
  // Nothing may reach a line once it is gone; what is wired anew is handed over when it is built.
  for (int port = 1; port <= kComPorts; ++port)
    Connect(port);
  for (auto& line : lines)
    line->Drain();
  // Destroying them closes what we opened and gives back what we changed; a device keeps DTR
  // up (HUPCL stays off).
  lines.clear();
}

}  // namespace pc
