#include "pc/host/idle.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <vector>

#include "pc/host/clock.h"
#include "pc/host/signals.h"

namespace pc {

namespace {

// Never destroyed: a line may let go of its sources while the program ends.
std::vector<PollSource*>& Sources() {
  static auto* sources = new std::vector<PollSource*>;
  return *sources;
}
std::vector<IdleHook>& Hooks() {
  static std::vector<IdleHook> hooks;
  return hooks;
}

RefreshHook refreshHook = nullptr;
DueHook dueHook = nullptr;
LookHook lookHook = nullptr;
// Somebody began to look, and the look hook has not run since.
bool lookPending = false;

// Releases in a row with nothing happening in between; each one sleeps longer.
int releaseStreak = 0;

}  // namespace

void AddPollSource(PollSource* source) {
  Sources().push_back(source);
}

void RemovePollSource(PollSource* source) {
  auto& v = Sources();
  v.erase(std::remove(v.begin(), v.end(), source), v.end());
}

void AddIdleHook(IdleHook hook) {
  Hooks().push_back(hook);
}

void RemoveIdleHook(IdleHook hook) {
  auto& v = Hooks();
  v.erase(std::remove(v.begin(), v.end(), hook), v.end());
}

void SetRefreshHook(RefreshHook hook) {
  refreshHook = hook;
}

void SetDueHook(DueHook hook) {
  dueHook = hook;
}

void SetLookHook(LookHook hook) {
  lookHook = hook;
}

void NoteLook() {
  lookPending = true;
  NoteActivity();
}

void BringScreenUpToDate() {
  lookPending = false;
  if (lookHook != nullptr) lookHook();
}

IdleStats& IdleCounters() {
  static IdleStats stats;
  return stats;
}

namespace {

// A short list kept on the stack: a wait point runs many times a second and allocates nothing,
// and a wait point inside a source's OnPoll (a listener answering its caller) gets its own.
template <typename T, size_t N>
class StackList {
 public:
  void Push(const T& item) {
    if (size_ < N) {
      inline_[size_++] = item;
      return;
    }
    if (size_ == N) spill_.assign(inline_, inline_ + N);
    spill_.push_back(item);
    ++size_;
  }
  T* Data() { return size_ <= N ? inline_ : spill_.data(); }
  size_t Size() const { return size_; }
  T& operator[](size_t i) { return Data()[i]; }

 private:
  T inline_[N];
  size_t size_ = 0;
  std::vector<T> spill_;
};

// More than a door usually has: both directions of four lines, the keyboard, a listener,
// signals, the watch socket and a few watchers.
constexpr size_t kUsualSources = 24;

}  // namespace

void WaitPoint(int timeoutMs) {
  ++IdleCounters().waitPoints;
  HandlePendingSignals();
  if (refreshHook != nullptr) refreshHook();

  // A copy: a source may come or go while the others are served.
  StackList<PollSource*, kUsualSources> sources;
  for (PollSource* s : Sources())
    sources.Push(s);
  for (size_t i = 0; i < sources.Size(); ++i)
    sources[i]->Flush();

  StackList<pollfd, kUsualSources + 1> fds;
  // Where each source's events are in fds, or -1 when it is not polled this time.
  StackList<int, kUsualSources> at;
  const int wake = SignalWakeFd();
  if (wake >= 0) fds.Push(pollfd{wake, POLLIN, 0});
  for (size_t i = 0; i < sources.Size(); ++i) {
    PollSource* s = sources[i];
    const int timer = s->TimerMs();
    if (timer >= 0 && (timeoutMs < 0 || timer < timeoutMs)) timeoutMs = timer;
    const int fd = s->PollFd();
    const short events = s->PollEvents();
    if (fd >= 0 && events != 0) {
      at.Push(static_cast<int>(fds.Size()));
      fds.Push(pollfd{fd, events, 0});
    } else {
      at.Push(-1);
    }
  }
  if (SignalPending()) timeoutMs = 0;

  const int n = poll(fds.Data(), fds.Size(), timeoutMs);
  if (n < 0) {
    for (size_t i = 0; i < fds.Size(); ++i)
      fds[i].revents = 0;
  }
  if (wake >= 0 && (fds[0].revents & POLLIN)) ClearSignalWake();
  for (size_t i = 0; i < sources.Size(); ++i)
    sources[i]->OnPoll(at[i] >= 0 ? fds[static_cast<size_t>(at[i])].revents : 0);
  StackList<IdleHook, kUsualSources> hooks;
  for (IdleHook hook : Hooks())
    hooks.Push(hook);
  for (size_t i = 0; i < hooks.Size(); ++i)
    hooks[i]();
  HandlePendingSignals();
}

namespace {

// Releases since the program last read the clock, and how many it made between its last two
// reads: a door that redraws a clock in its idle loop reads it every so many releases.
int releasesSinceClockRead = 0;
int releasesPerClockRead = 0;
uint64_t lastClockReadMs = 0;
// The clock's read count as the releases last took it in.
uint64_t clockReadsSeen = 0;
// Counts every NoteActivity, so a release can tell a wake that brought something from one that
// only served a timer.
uint64_t activityCount = 0;

// A clock read counts as part of the idle loop only while reads keep coming.
constexpr uint64_t kClockLoopMs = 2000;
// Aim a little past the second, so the read sees the new second.
constexpr int kPastTheSecondMs = 20;

int MillisecondsIntoSecond() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int>(ts.tv_nsec / 1000000);
}

}  // namespace

void NoteActivity() {
  releaseStreak = 0;
  ++activityCount;
}

// Takes in the reads of the clock since the last release.
void TakeClockReads() {
  const ClockReads reads = ClockReadsSoFar();
  if (reads.count == clockReadsSeen) return;
  clockReadsSeen = reads.count;
  // The status line reads the clock twice in a row; only the first read of a run counts (no
  // release comes between the two).
  if (releasesSinceClockRead > 0) releasesPerClockRead = releasesSinceClockRead;
  releasesSinceClockRead = 0;
  lastClockReadMs = reads.lastMs;
}

namespace {

// The release's sleep by the pace of the program's clock reads and its streak alone.
int PacedReleaseMs(const ReleaseState& state, int millisecondsIntoSecond) {
  const int untilNextSecond = 1000 - millisecondsIntoSecond + kPastTheSecondMs;
  const bool clockKnown = state.clockLoop && state.perClockRead > 0;
  // A clock on the screen: the release right after the clock was read sleeps until just past the
  // next whole second, so that the next read shows the new second; the releases until that
  // read come back at once. Right after something happened it only yields, and the sleep
  // waits for the next read.
  if (clockKnown && state.sinceClockRead < state.perClockRead)
    return state.sinceClockRead == 0 && state.streak > 0 ? untilNextSecond : 0;
  // 0 (just give the processor away), 1, 2, 4, 8 ... milliseconds while nothing happens.
  const int ms = state.streak == 0 ? 0 : 1 << std::min(state.streak - 1, 16);
  // More releases than between the last two reads: the next read is late, and must still come
  // before the second is over.
  if (state.clockLoop) return std::min({ms, kLongestReleaseMs, std::max(1, untilNextSecond)});
  // Nothing to keep up to date: once the wait is long, until something happens.
  return ms > kLongestReleaseMs ? -1 : ms;
}

}  // namespace

int ReleaseMs(const ReleaseState& state, int millisecondsIntoSecond) {
  const int wait = PacedReleaseMs(state, millisecondsIntoSecond);
  if (state.untilDueMs < 0) return wait;
  const int due = static_cast<int>(std::min<int64_t>(state.untilDueMs, INT_MAX));
  return wait < 0 || wait > due ? due : wait;
}

namespace {

// Milliseconds until the program is due, 0 once it is, -1 when it is due at no moment.
int64_t UntilDueMs() {
  const uint64_t due = dueHook != nullptr ? dueHook() : 0;
  if (due == 0) return -1;
  const uint64_t now = MonotonicMs();
  return due > now ? static_cast<int64_t>(due - now) : 0;
}

// Runs the look hook if somebody began to look since it last ran.
void ServeLook() {
  if (lookPending) BringScreenUpToDate();
}

}  // namespace

void ReleaseSlice() {
  ++IdleCounters().releases;
  ServeLook();
  TakeClockReads();
  ReleaseState state;
  state.streak = releaseStreak;
  // One read (the start-up's) is not a loop yet: it takes two with releases between them.
  state.clockLoop = releasesPerClockRead > 0 && MonotonicMs() - lastClockReadMs < kClockLoopMs;
  state.perClockRead = releasesPerClockRead;
  state.sinceClockRead = releasesSinceClockRead;
  state.untilDueMs = UntilDueMs();
  const int ms = ReleaseMs(state, MillisecondsIntoSecond());
  if (releaseStreak < 64) ++releaseStreak;
  ++releasesSinceClockRead;
  // Between two reads of its clock the program runs through its loop to the next read, a
  // fraction of a millisecond after a sleep of most of a second: nothing to give away there.
  // The sleep before looked at everything outside and the one after will again, at once if
  // something came meanwhile.
  if (ms == 0 && state.clockLoop && state.sinceClockRead > 0 &&
      state.sinceClockRead < state.perClockRead)
    return;
  if (ms > 1 || ms < 0) ++IdleCounters().sleepsOverOneMs;
  // Input that arrives during the wait calls NoteActivity, so the next release is short again.
  // A wake that brings nothing (a line's timer that found all well, output moving on) goes back
  // to sleep here rather than running the program's loop for nothing.
  const uint64_t activity = activityCount;
  // Under a test's clock a timed sleep passes no real time, as a delay does.
  if (ms > 0 && PassTestTime(static_cast<uint32_t>(ms))) {
    WaitPoint(0);
    ServeLook();
    return;
  }
  const uint64_t end = MonotonicMs() + static_cast<uint64_t>(std::max(ms, 0));
  WaitPoint(ms);
  ServeLook();
  while (ms != 0 && activityCount == activity) {
    const uint64_t now = MonotonicMs();
    if (ms > 0 && now >= end) break;
    WaitPoint(ms > 0 ? static_cast<int>(end - now) : -1);
    ServeLook();
  }
  if (ms == 0) sched_yield();
}

void Delay(uint32_t ms) {
  NoteActivity();
  if (TestClockSet()) {
    // The test's time moves as the test says; the wait point still lets the lines and keys move.
    PassTestTime(ms);
    WaitPoint(0);
    NoteActivity();
    return;
  }
  const uint64_t end = MonotonicMs() + ms;
  // A wait point that slept to the end has just looked at everything; only a delay that never
  // waited still needs its one look.
  bool looked = false;
  for (;;) {
    const uint64_t now = MonotonicMs();
    if (now >= end) {
      if (!looked) WaitPoint(0);
      break;
    }
    WaitPoint(static_cast<int>(end - now));
    looked = true;
  }
  NoteActivity();
}

bool DelayUntil(uint32_t ms, bool (*ready)()) {
  NoteActivity();
  bool done = ready();
  if (TestClockSet()) {
    // A millisecond at a time, so that what a test's line brings at a given moment is seen then.
    for (uint32_t i = 0; i < ms && !done; ++i) {
      PassTestTime(1);
      WaitPoint(0);
      done = ready();
    }
  } else {
    const uint64_t end = MonotonicMs() + ms;
    for (uint64_t now = MonotonicMs(); !done && now < end; now = MonotonicMs()) {
      WaitPoint(static_cast<int>(end - now));
      done = ready();
    }
  }
  NoteActivity();
  return done;
}

}  // namespace pc
