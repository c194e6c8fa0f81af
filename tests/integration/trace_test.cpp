// KORVEX_TRACE on a whole door run, as a sysop with a misbehaving line would switch it on: the
// UART's accesses of the open and every byte the caller got, the keys, the line's events; and
// nothing of it when it is off, in the log or on the caller's line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/integration/door_run.h"
#include "tests/support/log_entries.h"

namespace {

const std::string kNotRip = "xRIPxxxxxxxxxx";
const std::string kScreenEnd = "\x1B[21;33f";

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The log's texts with every "(N more of the line above)" written out again.
std::vector<std::string> Expanded(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) {
    if (StartsWith(t, "(") && t.find(" more of the line above)") != std::string::npos &&
        !out.empty()) {
      const int more = std::stoi(t.substr(1));
      for (int i = 0; i < more; ++i)
        out.push_back(out.back());
    } else {
      out.push_back(t);
    }
  }
  return out;
}

// The values written to COM1's transmit register, in order.
std::string TransmittedBytes(const std::vector<std::string>& texts) {
  const std::string thr = "port COM1 3F8 THR <- ";
  std::string bytes;
  for (const std::string& t : texts)
    if (StartsWith(t, thr))
      bytes += static_cast<char>(std::stoi(t.substr(thr.size()), nullptr, 16));
  return bytes;
}

size_t IndexOf(const std::vector<std::string>& texts, const std::string& text, size_t from = 0) {
  for (size_t i = from; i < texts.size(); ++i)
    if (texts[i] == text) return i;
  return texts.size();
}

// A whole call: the probe answered, the screen, a key from the caller.
void WholeCall(DoorRun& run) {
  run.Start();
  run.AnswerRipWith(kNotRip);
  ASSERT_TRUE(run.WaitForCaller(kScreenEnd)) << run.Received();
  run.CallerTypes("\r");
  ASSERT_EQ(run.WaitForExit(), 0);
}

class Trace : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteDoorSysNode(door.node);
    door.env = {"KORVEX_LOG=" + door.node.File("door.log")};
  }
  void Call() { WholeCall(door); }
  std::vector<std::string> Log() const { return LogTexts(door.node.Read("door.log")); }
  DoorRun door;
};

TEST_F(Trace, OffTheLogHasOnlyTheCallsOwnLines) {
  Call();
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_TRUE(StartsWith(log[0], "start board=DOORSYS"));
  // The screen is offered before the RIP check waits: a door waiting then can be watched.
  EXPECT_TRUE(StartsWith(log[1], "watch: the local screen is offered on ")) << log[1];
  EXPECT_EQ(log[2], "rip not detected");
  EXPECT_TRUE(StartsWith(log[3], "end reason=key from=caller"));
  EXPECT_EQ(door.Stderr(), "");
}

TEST_F(Trace, PortShowsTheOpenOfTheUartAndEveryByteTheCallerGot) {
  door.env.push_back("KORVEX_TRACE=port");
  Call();
  const std::vector<std::string> log = Expanded(Log());
  // The driver's open, then the line set to 38400 bps 8N1 (divisor 3), in this order.
  const std::vector<std::string> open = {
      "port COM1 3F9 IER -> 00", "port COM1 3F9 IER <- 0D", "port COM1 3FA FCR <- 00",
      "port COM1 3FC MCR <- 0B", "port COM1 3FB LCR <- 03", "port COM1 3FB LCR <- 83",
      "port COM1 3F8 DLL <- 03", "port COM1 3F9 DLM <- 00", "port COM1 3FB LCR <- 03",
  };
  size_t at = 0;
  for (const std::string& step : open) {
    at = IndexOf(log, step, at);
    ASSERT_LT(at, log.size()) << "missing, or out of order: " << step;
  }
  EXPECT_EQ(log[0], open[0]) << "the open is the first access";
  // What went through the transmit register is what the caller received, byte for byte, the
  // RIP query first, but for the cursor home the line adds after each clear.
  const std::string sent = TransmittedBytes(log);
  EXPECT_EQ(sent.substr(0, 12), "\x1B[0;30m\r\n\x1B[!");
  EXPECT_EQ(sent, DoorBytesOf(door.Received()));
  // Only the kind asked for.
  for (const std::string& t : log)
    EXPECT_FALSE(StartsWith(t, "keys ") || StartsWith(t, "line ")) << t;
}

TEST_F(Trace, KeysAndLineShowTheCallersBytesAndTheLinesEvents) {
  door.env.push_back("KORVEX_TRACE=keys,LINE");
  Call();
  const std::vector<std::string> log = Expanded(Log());
  for (const char* event :
       {"line COM1 wired to fd:3", "line COM1 open fd:3", "line COM1 carrier up",
        "keys caller 78 'x'", "keys caller 52 'R'", "keys caller 0D", "line COM1 drain: all sent"})
    EXPECT_LT(IndexOf(log, event), log.size()) << event;
  // The probe took the whole answer, and the wait the key after it.
  int callerKeys = 0;
  size_t out = 0, in = 0;
  for (const std::string& t : log) {
    if (StartsWith(t, "keys caller ")) ++callerKeys;
    unsigned long o = 0, i = 0;
    if (std::sscanf(t.c_str(), "line COM1 out %lu in %lu", &o, &i) == 2) {
      out += o;
      in += i;
    }
  }
  EXPECT_EQ(callerKeys, static_cast<int>(kNotRip.size()) + 1);
  // The counts between the wait points add up to the whole call, as the door sent it.
  const size_t doorBytes = DoorBytesOf(door.Received()).size();
  EXPECT_EQ(out, doorBytes);
  EXPECT_EQ(in, kNotRip.size() + 1);
  const std::string close = "line COM1 close, " + std::to_string(doorBytes) + " bytes sent, " +
                            std::to_string(kNotRip.size() + 1) + " received";
  EXPECT_EQ(log.back(), close);
}

TEST_F(Trace, WithoutALogItGoesToStandardErrorAndNeverToTheCaller) {
  DoorRun quiet;
  WriteDoorSysNode(quiet.node);
  WholeCall(quiet);
  ASSERT_FALSE(HasFatalFailure());

  door.env = {"KORVEX_TRACE=port,keys,line"};
  Call();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(door.Received(), quiet.Received()) << "the caller gets the same bytes";
  const std::vector<std::string> lines = Expanded(LogTexts(door.Stderr()));
  EXPECT_LT(IndexOf(lines, "port COM1 3F9 IER <- 0D"), lines.size());
  EXPECT_LT(IndexOf(lines, "keys caller 0D"), lines.size());
  EXPECT_LT(IndexOf(lines, "line COM1 open fd:3"), lines.size());
}

}  // namespace
