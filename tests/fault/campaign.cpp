/*
 * Settles the size of a fault campaign, spreads its jobs over threads, collects their results and
 * chooses where sessions are cut. Settings come from the environment once and are then shared;
 * RunAtOnce takes its thread count from them. A Tally may be filled from several of those threads,
 * as Add and the text methods take its mutex.
 */
#include "tests/fault/campaign.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

namespace {

// Unset or empty gives the fallback and "all" gives 0; text that isn't a number also gives 0,
// through atoi.
int NumberFrom(const char* name, int fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  if (std::string(v) == "all") return 0;
  return std::atoi(v);
}

FaultSettings ReadSettings() {
  FaultSettings s;
  const char* full = std::getenv("KORVEX_FAULT_FULL");
  s.full = full != nullptr && *full != '\0' && std::string(full) != "0";
  s.cuts = NumberFrom("KORVEX_FAULT_CUTS", s.full ? 0 : 40);
  s.runs = NumberFrom("KORVEX_FAULT_RUNS", 0);
  s.seed = static_cast<uint32_t>(NumberFrom("KORVEX_FAULT_SEED", 19961122));
  s.first = std::max(0, NumberFrom("KORVEX_FAULT_FIRST", 0));
  // hardware_concurrency may return 0 when the count is unknown.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  s.jobs = std::max(1, NumberFrom("KORVEX_FAULT_JOBS", s.full ? cores : 4));
  return s;
}

}  // namespace

const FaultSettings& Settings() {
  // Read at the first call, so later changes to the environment have no effect.
  static const FaultSettings settings = ReadSettings();
  return settings;
}

void RunAtOnce(int count, const std::function<void(int)>& job) {
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  const int n = std::min(Settings().jobs, count);
  for (int w = 0; w < n; ++w) {
    workers.emplace_back([&] {
      // Each worker takes the next free number, so every job runs once but in no fixed order. The
      // threads use `next` and `job` by reference and must be joined before returning.
      for (int i = next++; i < count; i = next++)
        job(i);
    });
  }
  for (std::thread& t : workers)
    t.join();
}

void Tally::Add(const std::string& problem, double msToEnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++runs_;
  if (msToEnd >= 0) ms_.push_back(msToEnd);
  if (problem.empty()) return;
  ++failures_;
  // Only the first ten texts are kept, while failures_ counts them all.
  if (problems_.size() < 10) problems_.push_back(problem);
}

std::string Tally::Problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  for (const std::string& p : problems_)
    text += p + "\n";
  return text;
}

std::string Tally::Summary() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::ostringstream out;
  out << "[fault] " << name_ << ": " << runs_ << " runs, " << runs_ - failures_ << " passed, "
      << failures_ << " failed";
  if (!ms_.empty()) {
    std::vector<double> sorted = ms_;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) {
      // With 10 times the median is index 5 and the 99% value index 9; the cap keeps the index
      // inside the list.
      return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * sorted.size()))];
    };
    char times[160];
    std::snprintf(times, sizeof times, "; fault to end: median %.1f ms, 99%% %.1f ms, max %.1f ms",
                  at(0.5), at(0.99), sorted.back());
    out << times;
  }
  return out.str();
}

void Tally::Print() const {
  // Summary takes the mutex itself, so it must not be held here.
  std::printf("%s\n", Summary().c_str());
  std::fflush(stdout);
}

std::vector<size_t> CutPoints(size_t last, int count, const std::vector<size_t>& mustHave) {
  std::set<size_t> points;
  if (count <= 0 || static_cast<size_t>(count) > last) {
    for (size_t k = 0; k <= last; ++k)
      points.insert(k);
    return std::vector<size_t>(points.begin(), points.end());
  }
  for (size_t k : mustHave)
    if (k <= last) points.insert(k);
  // With last 100, count 5 and mustHave {10}, spread is 4 and gives 0, 33, 66 and 100, five points
  // with the 10. At least 2 keeps both ends and avoids dividing by zero, so a long mustHave can
  // push the result above count. Points that coincide merge in the set and leave fewer.
  const size_t spread = static_cast<size_t>(count) > points.size() + 1
                            ? static_cast<size_t>(count) - points.size()
                            : 2;
  for (size_t i = 0; i < spread; ++i)
    points.insert(last * i / (spread - 1));
  return std::vector<size_t>(points.begin(), points.end());
}
