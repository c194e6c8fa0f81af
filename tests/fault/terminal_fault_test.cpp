// The same faults with the sysop watching: the door's local console is a real terminal (a
// tmux pane) while the caller's line is cut or a signal comes. Besides the orderly end, the
// terminal must be given back exactly as it was found, with the cursor shown.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "tests/fault/campaign.h"
#include "tests/fault/door_session.h"
#include "tests/support/required_tool.h"
#include "tests/support/tmux_pane.h"

namespace {

constexpr int kEndBoundMs = 2000;
const std::string kShowDisc = KORVEX_BIN_DIR "/showdisc";

// showdisc in a pane of its own with the caller on a line the pane's program can open by name.
struct PaneSession {
  explicit PaneSession(const SessionSetup& setup)
      : line(setup.line, kDoorPort), watch(node), caller(line) {
    PrepareNode(node, setup.backend);
    TmuxOptions options;
    options.directory = node.Path();
    options.env = line.DoorEnvironment();
    options.env.push_back({"KORVEX_SCREEN_DUMP", node.File("screen.txt")});
    pane = std::make_unique<TmuxPane>(std::vector<std::string>{kShowDisc}, options);
  }

  // Checks shared by every end: the terminal as it was, the cursor shown, one snapshot, and
  // the carrier message on the local screen (and in the snapshot) as often as expected.
  std::string CheckEnd(int carrierMessages) {
    std::string problem;
    const auto note = [&](const std::string& p) { problem += (problem.empty() ? "" : "; ") + p; };
    if (const auto restored = pane->TerminalModeRestored(); !restored) note(restored.message());
    if (pane->Query("#{cursor_flag}") != "1") note("cursor hidden");
    const int writes = watch.Writes();
    if (writes != 1) note("snapshot written " + std::to_string(writes) + " times");
    const std::string snapshot = node.Read("screen.txt");
    const int carrier = RowsStartingWith(snapshot, kCarrierDropped);
    if (carrier != carrierMessages) note(std::to_string(carrier) + " carrier messages");
    const bool shown = pane->Capture().find(kCarrierDropped) != std::string::npos;
    if (shown != (carrierMessages > 0))
      note(shown ? "carrier message shown" : "carrier message not shown");
    return problem;
  }

  ScratchDir node;
  CallerLine line;
  SnapshotWatch watch;
  Caller caller;
  std::unique_ptr<TmuxPane> pane;
};

// A line the door in a pane can reach: its own listener, or a pty by name.
const SessionSetup kPaneSetups[] = {{Backend::kInternal, LineKind::kListener},
                                    {Backend::kFossil, LineKind::kPtyDevice},
                                    {Backend::kFossil, LineKind::kListener},
                                    {Backend::kInternal, LineKind::kPtyDevice}};

// One pane after another: a tmux server started while another pane is being made inherits
// that pane's pipe to its tmux client and holds it open, so panes are not made from threads.
void OneByOne(int count, const std::function<void(int)>& job) {
  for (int i = 0; i < count; ++i)
    job(i);
}

class TerminalFault : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TOOL(TmuxPane::Available(), "tmux"); }
};

// The whole session in a pane, ended by the caller's key: its bytes, and the first check that
// the pane gives the terminal back at all.
std::string PaneReference(const SessionSetup& setup, std::string& bytes) {
  PaneSession s(setup);
  if (!s.pane->Started()) return "tmux did not start";
  if (!s.line.Connect()) return "the caller could not connect";
  if (!s.caller.ReceiveUntil(kScreenEnd, 15000)) return "the screen never came";
  s.caller.ReceiveFor(100);
  bytes = s.caller.Received();
  s.line.Send("k");
  const std::optional<int> status = s.pane->WaitForExit(5000);
  if (status != 0) return "the key ended the door with " + std::to_string(status.value_or(-1));
  return s.CheckEnd(0);
}

TEST_F(TerminalFault, ACutLineEndsTheDoorAndGivesTheTerminalBack) {
  const int setups = Settings().full ? 4 : 2;
  for (int i = 0; i < setups; ++i) {
    const SessionSetup setup = kPaneSetups[i];
    SCOPED_TRACE(SetupName(setup));
    std::string bytes;
    ASSERT_EQ(PaneReference(setup, bytes), "");
    const size_t queryEnd = bytes.find(kRipQuery) + kRipQuery.size();
    const std::vector<size_t> points = CutPoints(bytes.size(), Settings().full ? 40 : 5,
                                                 {0, queryEnd, bytes.size() / 2, bytes.size()});

    Tally tally("line cut in a terminal, " + SetupName(setup));
    OneByOne(static_cast<int>(points.size()) + 1, [&](int at) {
      const bool afterEnd = static_cast<size_t>(at) == points.size();
      const size_t cut = afterEnd ? bytes.size() : points[static_cast<size_t>(at)];
      const std::string where =
          "cut after " + std::to_string(cut) + (afterEnd ? " (after the end)" : "") + ": ";
      PaneSession s(setup);
      if (!s.pane->Started() || !s.line.Connect() || !s.line.WaitUntilDoorHoldsLine()) {
        tally.Add(where + "no session", -1);
        return;
      }
      if (!s.caller.ReceiveUpTo(cut, 15000)) {
        tally.Add(where + "only " + std::to_string(s.caller.Received().size()) + " bytes came", -1);
        return;
      }
      if (afterEnd) {
        s.line.Send("k");
        if (s.pane->WaitForExit(5000) != 0) {
          tally.Add(where + "the key did not end the door", -1);
          return;
        }
      }
      const auto cutAt = std::chrono::steady_clock::now();
      s.line.Cut();
      // The pane notes the end a little after the program: the time is an upper bound.
      const std::optional<int> status = s.pane->WaitForExit(kEndBoundMs);
      const double ms = MsBetween(cutAt, std::chrono::steady_clock::now());
      if (!status) {
        tally.Add(where + "still running " + std::to_string(kEndBoundMs) + " ms after the cut", -1);
        return;
      }
      std::string problem = s.CheckEnd(afterEnd ? 0 : 1);
      if (*status != 0) problem += " exit status " + std::to_string(*status);
      tally.Add(problem.empty() ? problem : where + problem, afterEnd ? -1 : ms);
    });
    tally.Print();
    EXPECT_EQ(tally.Failures(), 0) << tally.Problems();
  }
}

TEST_F(TerminalFault, SignalsAtRandomMomentsGiveTheTerminalBack) {
  const uint32_t seed = Settings().seed;
  const int runs = Settings().full ? 40 : 6;
  Tally tally("signals in a terminal, seed " + std::to_string(seed));
  OneByOne(runs, [&](int at) {
    const int run = Settings().first + at;
    std::mt19937 random(seed + 7919u * static_cast<uint32_t>(run + 1));
    const int sig = run % 2 == 0 ? SIGTERM : SIGHUP;
    const SessionSetup setup = kPaneSetups[random() % 4];
    const int delayMs = static_cast<int>(random() % 600);
    const std::string where = "run " + std::to_string(run) + " (" +
                              (sig == SIGTERM ? "SIGTERM" : "SIGHUP") + " after " +
                              std::to_string(delayMs) + " ms, " + SetupName(setup) + "): ";
    PaneSession s(setup);
    if (!s.pane->Started() || !s.line.Connect()) {
      tally.Add(where + "no session", -1);
      return;
    }
    // The clock starts once the door has the caller; the caller reads meanwhile.
    const auto signalAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    while (std::chrono::steady_clock::now() < signalAt)
      s.caller.Pump(SIZE_MAX, 5);
    const bool lineWasOpen = !s.caller.Received().empty();
    const auto sentAt = std::chrono::steady_clock::now();
    s.pane->Signal(sig);
    const std::optional<int> status = s.pane->WaitForExit(kEndBoundMs);
    const double ms = MsBetween(sentAt, std::chrono::steady_clock::now());
    if (!status) {
      tally.Add(where + "still running " + std::to_string(kEndBoundMs) + " ms after the signal",
                -1);
      return;
    }
    std::string problem;
    if (sig == SIGTERM) {
      problem = s.CheckEnd(0);
      if (*status != 128 + SIGTERM) problem += " exit status " + std::to_string(*status);
    } else if (*status == 128 + SIGHUP && !lineWasOpen) {
      problem = s.CheckEnd(0);
    } else {
      problem = s.CheckEnd(1);
      if (*status != 0) problem += " exit status " + std::to_string(*status);
    }
    tally.Add(problem.empty() ? problem : where + problem, ms);
  });
  tally.Print();
  EXPECT_EQ(tally.Failures(), 0) << "seed " << seed << "\n" << tally.Problems();
}

}  // namespace
