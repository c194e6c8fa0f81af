// SIGTERM and SIGHUP at random moments of a session, as a BBS sends them when it shuts a node
// down or its caller's session hangs up. Every run ends in order: SIGTERM with 143; SIGHUP as
// a lost carrier (exit 0, the carrier message) once the line is open, and with 129 before it;
// the snapshot written once, and never a hang. The moments come from a seeded generator, so a
// failing run can be repeated with its seed.
#include <gtest/gtest.h>
#include <signal.h>

#include <random>
#include <string>
#include <thread>

#include "tests/fault/campaign.h"
#include "tests/fault/door_session.h"

namespace {

constexpr int kEndBoundMs = 2000;
// The moments are spread over start-up, the RIP probe, the screen and the wait for the key; a
// quarter of them fall in the first milliseconds, while the door still reads its files.
constexpr int kLatestSignalUs = 700000;
constexpr int kEarlySignalUs = 5000;

struct SignalPlan {
  int signal = SIGTERM;
  SessionSetup setup;
  int delayUs = 0;  // after the door handles signals
  // A caller of the door's listener calls this long after the door started; the signal may
  // come first, while the line is not open yet.
  int connectDelayUs = 0;
};

SignalPlan PlanFor(uint32_t seed, int run) {
  std::mt19937 random(seed + static_cast<uint32_t>(run));
  constexpr LineKind kLines[] = {LineKind::kSocket, LineKind::kPipe, LineKind::kPtyDevice,
                                 LineKind::kPtyFd, LineKind::kListener};
  SignalPlan plan;
  plan.signal = random() % 2 == 0 ? SIGTERM : SIGHUP;
  plan.setup.backend = random() % 2 == 0 ? Backend::kInternal : Backend::kFossil;
  plan.setup.line = kLines[random() % 5];
  const bool early = random() % 4 == 0;
  plan.delayUs = static_cast<int>(random() % ((early ? kEarlySignalUs : kLatestSignalUs) + 1));
  plan.connectDelayUs = static_cast<int>(random() % (kLatestSignalUs / 2));
  return plan;
}

struct SignalOutcome {
  std::string problem;
  double msToEnd = -1;
  bool beforeLine = false;  // SIGHUP ended the door with 129: the line was not open yet
};

SignalOutcome SignalSession(const SignalPlan& plan, int run) {
  SignalOutcome out;
  const std::string where = "run " + std::to_string(run) + " (" +
                            (plan.signal == SIGTERM ? "SIGTERM" : "SIGHUP") + " after " +
                            std::to_string(plan.delayUs) + " us, " + SetupName(plan.setup) + ")";
  ScratchDir node;
  PrepareNode(node, plan.setup.backend);
  CallerLine line(plan.setup.line, kDoorPort);
  DoorProcess door(node, line);
  const bool listener = plan.setup.line == LineKind::kListener;
  if (!listener && !line.Connect()) {
    out.problem = where + ": the caller could not connect";
    return out;
  }
  if (!door.WaitUntilHandlingSignals(5000)) {
    out.problem = where + ": the door never caught its signals";
    return out;
  }
  Caller caller(line);
  const auto start = std::chrono::steady_clock::now();
  const auto signalAt = start + std::chrono::microseconds(plan.delayUs);
  const auto connectAt = start + std::chrono::microseconds(plan.connectDelayUs);
  bool connected = !listener;
  while (std::chrono::steady_clock::now() < signalAt) {
    if (!connected && std::chrono::steady_clock::now() >= connectAt) {
      connected = true;
      if (!line.Connect()) {
        out.problem = where + ": the caller could not connect";
        return out;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          signalAt - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    if (!caller.Pump(SIZE_MAX, static_cast<int>(std::min<int64_t>(left, 5)))) break;
  }
  std::this_thread::sleep_until(signalAt);
  caller.Pump(SIZE_MAX, 0);
  const bool lineWasOpen = !caller.Received().empty();
  const auto sentAt = std::chrono::steady_clock::now();
  door.Signal(plan.signal);
  int code = -1;
  // The caller keeps reading meanwhile, as a terminal does.
  while (code < 0 &&
         std::chrono::steady_clock::now() - sentAt < std::chrono::milliseconds(kEndBoundMs)) {
    caller.Pump(SIZE_MAX, 1);
    code = door.WaitForEnd(1);
  }
  if (code < 0) code = door.WaitForEnd(0);
  if (code < 0) {
    out.problem = where + ": still running " + std::to_string(kEndBoundMs) + " ms after the signal";
    return out;
  }
  out.msToEnd = MsBetween(sentAt, door.EndTime());

  std::string problem;
  const auto note = [&](const std::string& p) { problem += (problem.empty() ? "" : "; ") + p; };
  const std::string snapshot = door.Snapshot();
  const int carrier = RowsStartingWith(snapshot, kCarrierDropped);
  if (plan.signal == SIGTERM) {
    if (code != 128 + SIGTERM) note("exit code " + std::to_string(code));
    if (carrier != 0) note("a carrier message");
  } else if (code == 128 + SIGHUP && !lineWasOpen) {
    out.beforeLine = true;
    if (carrier != 0) note("a carrier message with 129");
  } else {
    if (code != 0)
      note("exit code " + std::to_string(code) + (lineWasOpen ? " with the line open" : ""));
    if (carrier != 1) note(std::to_string(carrier) + " carrier messages");
  }
  const int writes = door.SnapshotWrites();
  if (writes != 1) note("snapshot written " + std::to_string(writes) + " times");
  if (!SnapshotComplete(snapshot)) note("snapshot incomplete");
  const std::string report = SanitizerReport(door.Stderr());
  if (!report.empty()) note(report);
  if (!problem.empty()) out.problem = where + ": " + problem;
  return out;
}

TEST(Signals, SigtermAndSighupAtRandomMomentsEndTheDoorInOrder) {
  const uint32_t seed = Settings().seed;
  const int runs = Settings().runs > 0 ? Settings().runs : (Settings().full ? 400 : 32);
  Tally tally("signals, seed " + std::to_string(seed));
  std::atomic<int> hangupsBeforeLine{0};
  RunAtOnce(runs, [&](int run) {
    const int number = Settings().first + run;
    const SignalOutcome out = SignalSession(PlanFor(seed, number), number);
    if (out.beforeLine) ++hangupsBeforeLine;
    tally.Add(out.problem, out.msToEnd);
  });
  tally.Print();
  std::printf("[fault] signals: %d hang-ups came before the line was open (exit 129)\n",
              hangupsBeforeLine.load());
  EXPECT_EQ(tally.Failures(), 0) << "seed " << seed << "\n" << tally.Problems();
}

// The two ends the random moments may miss: a hang-up while the door still reads its files,
// and one while it waits for the key.
TEST(Signals, AHangupBeforeTheLineIsOpenEndsWith129AndAfterItAsALostCarrier) {
  {
    ScratchDir node;
    PrepareNode(node, Backend::kInternal);
    CallerLine line(LineKind::kListener, kDoorPort);
    // The listener waits for its caller; nobody calls, so the line never opens.
    DoorProcess door(node, line);
    ASSERT_TRUE(door.WaitUntilHandlingSignals(5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    door.Signal(SIGHUP);
    EXPECT_EQ(door.WaitForEnd(kEndBoundMs), 128 + SIGHUP);
    EXPECT_EQ(RowsStartingWith(door.Snapshot(), kCarrierDropped), 0);
    EXPECT_EQ(door.SnapshotWrites(), 1);
  }
  {
    ScratchDir node;
    PrepareNode(node, Backend::kFossil);
    CallerLine line(LineKind::kSocket, kDoorPort);
    DoorProcess door(node, line);
    ASSERT_TRUE(line.Connect());
    Caller caller(line);
    ASSERT_TRUE(caller.ReceiveUntil(kScreenEnd, 10000));
    door.Signal(SIGHUP);
    EXPECT_EQ(door.WaitForEnd(kEndBoundMs), 0);
    EXPECT_EQ(RowsStartingWith(door.Snapshot(), kCarrierDropped), 1);
    EXPECT_EQ(door.SnapshotWrites(), 1);
  }
}

}  // namespace
