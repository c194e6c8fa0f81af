// Placeholder until the line endpoints land: nothing is connected to any port.
#include "pc/fossil.h"
#include "pc/line.h"

namespace pc {

namespace {
LineEndpoint* testLines[kComPorts + 1] = {};
}

LineEndpoint* ComLine(int port) {
  if (port < 1 || port > kComPorts) return nullptr;
  return testLines[port];
}
void SetComLineForTest(int port, LineEndpoint* endpoint) {
  if (port >= 1 && port <= kComPorts) testLines[port] = endpoint;
}
void ResetComLinesForTest() {
  for (LineEndpoint*& line : testLines) line = nullptr;
}
void CloseAllLines() {}

void FossilService(Registers&) {}

}  // namespace pc
