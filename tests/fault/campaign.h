// How big a fault run is, and the bookkeeping every part of it shares.
//
// The default is the bounded form for every build. The full form is asked for in the
// environment, by hand:
//   KORVEX_FAULT_FULL=1   every cut point of a session, hundreds of signal moments, thousands
//                         of hostile files
//   KORVEX_FAULT_CUTS=N   cut points per line and backend (a number, or "all")
//   KORVEX_FAULT_RUNS=N   runs of the signal and hostile-file parts
//   KORVEX_FAULT_SEED=N   the seed of every random choice (printed with the counts)
//   KORVEX_FAULT_FIRST=N  the number of the first run, so that one failing run can be repeated
//                         alone: KORVEX_FAULT_FIRST=356 KORVEX_FAULT_RUNS=1
//   KORVEX_FAULT_JOBS=N   sessions run at once
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct FaultSettings {
  bool full = false;
  int cuts = 0;  // 0: every cut point
  int runs = 0;  // signal and hostile-file runs (0: the part's own bounded default)
  uint32_t seed = 0;
  int first = 0;
  int jobs = 0;
};

const FaultSettings& Settings();

// Runs job(0) .. job(count - 1) on Settings().jobs threads at once.
void RunAtOnce(int count, const std::function<void(int)>& job);

// The outcome of a batch of runs: how many, how many failed and why (the first few), and how
// long each took from the fault to the end.
class Tally {
 public:
  explicit Tally(std::string name) : name_(std::move(name)) {}
  // Records one run; an empty `problem` is a pass. msToEnd < 0 when not measured.
  void Add(const std::string& problem, double msToEnd);
  int Runs() const { return runs_; }
  int Failures() const { return failures_; }
  // The first failures, one per line, for the test's message.
  std::string Problems() const;
  // One line of counts and times, printed for the campaign's record.
  std::string Summary() const;
  void Print() const;

 private:
  std::string name_;
  mutable std::mutex mutex_;
  int runs_ = 0;
  int failures_ = 0;
  std::vector<std::string> problems_;
  std::vector<double> ms_;
};

// Evenly spread cut points from 0 to last, always with the points named in `mustHave`; every
// point when count is 0 or reaches the number of points.
std::vector<size_t> CutPoints(size_t last, int count, const std::vector<size_t>& mustHave);
