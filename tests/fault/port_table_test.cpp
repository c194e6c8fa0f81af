// A port table in tavo.cfg that does not match the machine: a base address with no UART behind
// it, or the right UART on the wrong IRQ line. The internal driver's transmitter then never
// runs and its ring fills with the first screen; the door must still end in bounded time, and
// at once when the caller hangs up where it can see that (with no UART there is no carrier
// line to watch: an absent UART reads as all ones, carrier included).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/fault/campaign.h"
#include "tests/fault/door_session.h"

namespace {

constexpr int kEndBoundMs = 2000;
// Start-up with a RIP query nobody answers, one wait for the stuck transmitter and the drain's
// own bound at the end.
constexpr int kOwnEndBoundMs = 15000;

struct PortCase {
  const char* name;
  const char* portLine;
  bool hangUp;  // the caller hangs up while the door is stuck
  bool seen;    // and the door can see it
};

const PortCase kCases[] = {
    {"wrong IRQ line, caller hangs up", "PORT2 2F8 5", true, true},
    {"wrong IRQ line, caller waits", "PORT2 2F8 5", false, false},
    {"no UART at the base address, caller hangs up", "PORT2 1234 3", true, false},
    {"no UART at the base address, caller waits", "PORT2 1234 3", false, false},
};

std::string PortRun(const PortCase& c, double& msToEnd) {
  msToEnd = -1;
  ScratchDir node;
  PrepareNode(node, Backend::kInternal);
  node.Write("tavo.cfg", node.Read("tavo.cfg") + c.portLine + "\r\n");
  CallerLine line(LineKind::kSocket, kDoorPort);
  DoorProcess door(node, line);
  if (!line.Connect()) return std::string(c.name) + ": the caller could not connect";
  Caller caller(line);
  // Past the RIP probe, which nobody answers since nothing leaves the ring.
  caller.ReceiveFor(2500);
  if (door.Ended()) return std::string(c.name) + ": ended before the test could look";
  int code = -1;
  if (c.hangUp) line.Cut();
  if (c.seen) {
    const auto cutAt = std::chrono::steady_clock::now();
    code = door.WaitForEnd(kEndBoundMs);
    if (code < 0) return std::string(c.name) + ": still running 2 s after the hang-up";
    msToEnd = MsBetween(cutAt, door.EndTime());
  } else {
    code = door.WaitForEnd(kOwnEndBoundMs);
    if (code < 0) return std::string(c.name) + ": still running after 15 s";
  }
  if (code != 0) return std::string(c.name) + ": exit code " + std::to_string(code);
  if (door.SnapshotWrites() != 1) return std::string(c.name) + ": snapshot not written once";
  return std::string();
}

TEST(PortTable, AStuckTransmitterEndsTheDoorInBoundedTime) {
  Tally tally("misconfigured port table");
  RunAtOnce(static_cast<int>(std::size(kCases)), [&](int i) {
    double ms = -1;
    const std::string problem = PortRun(kCases[i], ms);
    tally.Add(problem, ms);
  });
  tally.Print();
  EXPECT_EQ(tally.Failures(), 0) << tally.Problems();
}

}  // namespace
