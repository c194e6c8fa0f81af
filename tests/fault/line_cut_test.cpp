// The caller's line cut after every k-th byte of a whole session, on every kind of line and
// with both serial backends: whatever the door was doing, it ends at once with the carrier
// message on the local screen, exit code 0 and one snapshot of the final screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "tests/fault/campaign.h"
#include "tests/fault/door_session.h"

// Test names and messages show the setup by name.
void PrintTo(const SessionSetup& setup, std::ostream* out) {
  *out << SetupName(setup);
}

namespace {

// How long the door may take from the cut to its end. The requirement, and the hang detector;
// the real figures are printed with the counts.
constexpr int kEndBoundMs = 2000;

// A whole session without a fault: what the caller receives from start-up to the key.
struct Reference {
  std::string bytes;
  size_t queryEnd = 0;  // just past the RIP query
  std::string problem;
};

Reference RecordSession(const SessionSetup& setup) {
  Reference ref;
  ScratchDir node;
  PrepareNode(node, setup.backend);
  CallerLine line(setup.line, kDoorPort);
  DoorProcess door(node, line);
  if (!line.Connect()) {
    ref.problem = "the caller could not connect";
    return ref;
  }
  Caller caller(line);
  if (!caller.ReceiveUntil(kScreenEnd, 15000)) {
    ref.problem = "the screen never came: " + caller.Received();
    return ref;
  }
  // Nothing more comes while the door waits for the key.
  caller.ReceiveFor(100);
  ref.bytes = caller.Received();
  if (ref.bytes.size() < kScreenEnd.size() ||
      ref.bytes.compare(ref.bytes.size() - kScreenEnd.size(), kScreenEnd.size(), kScreenEnd) != 0)
    ref.problem = "the door sent more after the screen";
  ref.queryEnd = ref.bytes.find(kRipQuery) + kRipQuery.size();
  line.Send("k");
  const int code = door.WaitForEnd(5000);
  if (code != 0) ref.problem = "the key ended the door with " + std::to_string(code);
  if (RowsStartingWith(door.Snapshot(), kCarrierDropped) != 0)
    ref.problem = "a carrier message without a cut";
  return ref;
}

// One session cut after `cut` bytes; `afterEnd`: the caller presses the key, the door ends,
// and only then the line goes. The problem found, or empty.
std::string CutSession(const SessionSetup& setup, const Reference& ref, size_t cut, bool afterEnd,
                       double& msToEnd) {
  msToEnd = -1;
  ScratchDir node;
  PrepareNode(node, setup.backend);
  CallerLine line(setup.line, kDoorPort);
  DoorProcess door(node, line);
  if (!line.Connect()) return "the caller could not connect";
  // A cut before the first byte is a cut of a line the door holds (one gone before the door
  // could open it is a case of its own, below).
  if (!line.WaitUntilDoorHoldsLine()) return "the door never opened its line";
  Caller caller(line);
  const std::string where =
      "cut after " + std::to_string(cut) + (afterEnd ? " (after the end)" : "");
  if (!caller.ReceiveUpTo(cut, 15000))
    return where + ": only " + std::to_string(caller.Received().size()) + " bytes came";
  if (afterEnd) {
    line.Send("k");
    const int code = door.WaitForEnd(5000);
    if (code != 0) return where + ": the key ended the door with " + std::to_string(code);
  }
  const auto cutAt = std::chrono::steady_clock::now();
  line.Cut();
  const int code = door.WaitForEnd(kEndBoundMs);
  if (code < 0)
    return where + ": still running " + std::to_string(kEndBoundMs) + " ms after the cut";
  if (!afterEnd) msToEnd = MsBetween(cutAt, door.EndTime());

  std::string problem;
  const auto note = [&](const std::string& p) { problem += (problem.empty() ? "" : "; ") + p; };
  if (code != 0) note("exit code " + std::to_string(code));
  if (caller.Received() != ref.bytes.substr(0, cut)) note("the caller got other bytes");
  const std::string snapshot = door.Snapshot();
  const int writes = door.SnapshotWrites();
  if (writes != 1) note("snapshot written " + std::to_string(writes) + " times");
  if (!SnapshotComplete(snapshot)) note("snapshot incomplete");
  const int carrier = RowsStartingWith(snapshot, kCarrierDropped);
  if (carrier != (afterEnd ? 0 : 1)) note(std::to_string(carrier) + " carrier messages");
  const std::string report = SanitizerReport(door.Stderr());
  if (!report.empty()) note(report);
  return problem.empty() ? problem : where + ": " + problem;
}

class LineCut : public ::testing::TestWithParam<SessionSetup> {};

TEST_P(LineCut, EveryCutEndsTheDoorAtOnceWithTheCarrierMessage) {
  const SessionSetup setup = GetParam();
  const Reference ref = RecordSession(setup);
  ASSERT_EQ(ref.problem, "");
  const size_t length = ref.bytes.size();
  // The moments where a cut lands in a different step of the door: before anything, at the
  // RIP query, on the first and last bytes of the screen, and while it waits for the key.
  const std::vector<size_t> points =
      CutPoints(length, Settings().cuts,
                {0, 1, ref.queryEnd - 1, ref.queryEnd, ref.queryEnd + 1, length - 1, length});

  Tally tally("line cut " + SetupName(setup) + " (session of " + std::to_string(length) +
              " bytes)");
  RunAtOnce(static_cast<int>(points.size()) + 1, [&](int i) {
    double ms = -1;
    const bool afterEnd = static_cast<size_t>(i) == points.size();
    const std::string problem =
        CutSession(setup, ref, afterEnd ? length : points[static_cast<size_t>(i)], afterEnd, ms);
    tally.Add(problem, ms);
  });
  tally.Print();
  EXPECT_EQ(tally.Failures(), 0) << tally.Problems();
}

std::string Name(const ::testing::TestParamInfo<SessionSetup>& info) {
  std::string name = SetupName(info.param);
  for (char& c : name)
    if (c == '/' || c == '-') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryLine, LineCut,
                         ::testing::Values(SessionSetup{Backend::kInternal, LineKind::kSocket},
                                           SessionSetup{Backend::kInternal, LineKind::kPipe},
                                           SessionSetup{Backend::kInternal, LineKind::kPtyDevice},
                                           SessionSetup{Backend::kInternal, LineKind::kPtyFd},
                                           SessionSetup{Backend::kFossil, LineKind::kSocket},
                                           SessionSetup{Backend::kFossil, LineKind::kPipe},
                                           SessionSetup{Backend::kFossil, LineKind::kPtyDevice},
                                           SessionSetup{Backend::kFossil, LineKind::kPtyFd}),
                         Name);

}  // namespace

namespace {

// The title has no length limit: a tavo.bbs that is one huge line (a file copied over it by
// mistake, say) is written byte by byte. A caller who hangs up in the middle of it must not
// keep the door writing the rest to nobody.
TEST(HugeTitle, AHangUpInTheMiddleEndsTheDoorAtOnce) {
  for (const Backend backend : {Backend::kInternal, Backend::kFossil}) {
    for (const char fill : {'A', '\n'}) {
      SCOPED_TRACE(std::string(backend == Backend::kFossil ? "fossil, " : "internal, ") +
                   (fill == 'A' ? "letters" : "line feeds"));
      ScratchDir node;
      PrepareNode(node, backend);
      node.Write("tavo.bbs", std::string(size_t{1} << 20, fill));
      CallerLine line(LineKind::kSocket, kDoorPort);
      DoorProcess door(node, line);
      ASSERT_TRUE(line.Connect());
      Caller caller(line);
      // Well into the title.
      ASSERT_TRUE(caller.ReceiveUpTo(8 * 1024, 15000));
      const auto cutAt = std::chrono::steady_clock::now();
      line.Cut();
      ASSERT_EQ(door.WaitForEnd(kEndBoundMs), 0);
      std::printf("[fault] hang-up in a 1 MB title: ended %.1f ms after the cut\n",
                  MsBetween(cutAt, door.EndTime()));
      EXPECT_EQ(RowsStartingWith(door.Snapshot(), kCarrierDropped), 1);
      EXPECT_EQ(door.SnapshotWrites(), 1);
    }
  }
}

// A pty the BBS closed before the door could open it: there is no line at all. The internal
// driver says nothing and the first output ends the door; the FOSSIL backend first warns that
// the driver did not initialise and pauses a second and a half, as it does for any port with
// nothing behind it.
TEST(DeadLine, APtyGoneBeforeTheDoorOpensItEndsTheDoorToo) {
  for (const Backend backend : {Backend::kInternal, Backend::kFossil}) {
    SCOPED_TRACE(backend == Backend::kFossil ? "fossil" : "internal");
    ScratchDir node;
    PrepareNode(node, backend);
    CallerLine line(LineKind::kPtyDevice, kDoorPort);
    const std::string device = line.DoorEnvironment()[kDoorPort - 1].second;
    // The kernel hands a freed pty number to the next pty made, and under a parallel run that
    // may be another test's line or a tmux pane, which the door would then open as its line
    // (and put in raw mode). A slave descriptor held here keeps the number taken while the
    // name goes with the master, so the door finds nothing under it, as it would have found
    // nothing after a real hang-up.
    const Fd keepNumber(open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(keepNumber.get(), 0) << device;
    line.Cut();
    ASSERT_NE(access(device.c_str(), F_OK), 0) << device << " is still there after the cut";
    const auto start = std::chrono::steady_clock::now();
    DoorProcess door(node, line);
    ASSERT_EQ(door.WaitForEnd(kEndBoundMs + 1500), 0);
    std::printf("[fault] a pty gone before the door started (%s): ended after %.1f ms\n",
                backend == Backend::kFossil ? "fossil" : "internal",
                MsBetween(start, door.EndTime()));
    EXPECT_NE(door.Snapshot().find("cannot use \"" + device + "\""), std::string::npos)
        << door.Snapshot();
    EXPECT_EQ(RowsStartingWith(door.Snapshot(), kCarrierDropped), 1);
    const int warnings = RowsStartingWith(door.Snapshot(), "Fossil was not initialized properly!");
    EXPECT_EQ(warnings, backend == Backend::kFossil ? 1 : 0);
  }
}

}  // namespace
