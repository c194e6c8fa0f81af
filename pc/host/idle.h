// The wait points of the machine. Everything outside the program (the host terminal's keys, the
// callers' lines, signals) is looked at only here, so that a program that polls in a tight loop
// makes no system calls in its passes: it learns what arrived at its next wait point.
//
// A wait point draws the local screen, flushes output to the lines, then waits in poll(2) until
// a source has input, a signal arrives, or the timeout passes, and lets every source take what
// arrived.
#pragma once

#include <cstdint>

namespace pc {

// Something with a file descriptor that the wait points watch.
class PollSource {
 public:
  virtual ~PollSource() = default;
  // The descriptor to watch, or -1 for none at the moment.
  virtual int PollFd() const = 0;
  // poll(2) events wanted now (POLLIN when there is room for input, POLLOUT while output is
  // pending). 0 leaves the source out of this wait.
  virtual short PollEvents() const = 0;
  // Called after poll with the events that happened (possibly 0 on a timeout).
  virtual void OnPoll(short revents) = 0;
  // Called at every wait point before the wait: flush buffered output.
  virtual void Flush() {}
  // Milliseconds until the source needs a call of OnPoll(0) even without events (a lone Escape
  // timer, say); -1 for never.
  virtual int TimerMs() const { return -1; }
};

void AddPollSource(PollSource* source);
void RemovePollSource(PollSource* source);

// Something that runs at every wait point after the sources have been served: the device models
// use it to move what arrived into their registers and raise their interrupts.
using IdleHook = void (*)();
void AddIdleHook(IdleHook hook);
void RemoveIdleHook(IdleHook hook);

// Screen drawing at wait points (the renderer registers itself).
using RefreshHook = void (*)();
void SetRefreshHook(RefreshHook hook);

// One wait point: refresh, flush, wait up to timeoutMs (0 = just look, -1 = until something
// happens), serve the sources, run the idle hooks and the pending signal actions.
void WaitPoint(int timeoutMs);

// Gives up the processor for a time slice, as a multitasker's release call does. It wakes at
// once when input arrives, a line changes or a signal comes; wakes that bring nothing (a line's
// own timer) do not end it. The first release after anything happened only lets other programs
// run and comes back at once, the next ones after a millisecond or two; a program that keeps
// releasing with nothing happening sleeps longer each time:
// - while it reads the time of day between releases (a door keeping a clock on its status
//   line), the release right after a read sleeps until just after the next whole second and
//   the others until the next read come back at once, so the program wakes once a second and
//   the clock it shows never lags;
// - without such a clock, once the sleeps have grown past kLongestReleaseMs, it waits until
//   something happens (the timers the lines declare still bound that wait).
// No release sleeps past the moment the program is due (SetDueHook), and once that moment has
// come the releases only yield until the program has moved it on or ended. Under a test's
// monotonic clock a timed sleep passes no real time: the test's clock moves on by it instead.
constexpr int kLongestReleaseMs = 250;
void ReleaseSlice();

// Waits the given number of milliseconds. The wait is a wait point: the local screen is drawn,
// output to the lines is flushed, input is collected and signals are handled. On a test's clock
// (pc/host/clock.h) it waits no real time and passes one wait point.
void Delay(uint32_t ms);

// Waits at most the given number of milliseconds, asleep, and ends as soon as `ready` is true
// (asked first and after every wait point, which comes when something arrives); true when it
// ended so. Under the test's clock the time passes a millisecond at a time.
bool DelayUntil(uint32_t ms, bool (*ready)());

// The moment, on the monotonic clock, by which the program must run again even if nothing
// happens (a door's time limit), or 0 for none; asked at every release.
using DueHook = uint64_t (*)();
void SetDueHook(DueHook hook);

// What the program shows by the clock on the local screen (a status line's time left) need not
// be kept up to date while nobody looks at the screen; the hook brings it up to date.
using LookHook = void (*)();
void SetLookHook(LookHook hook);
// Somebody begins to look (a watcher attaches, the console is back after a stop): the hook runs
// at the program's next release, a point between the passes of its wait, and that release
// returns so that the program's loop runs again.
void NoteLook();
// The screen is looked at now (its last picture, at the end): the hook runs at once.
void BringScreenUpToDate();

// Something happened (input, output, a delay): the next release is short again.
void NoteActivity();

// How long a release sleeps, in milliseconds, or -1 for until something happens: `streak`
// releases in a row with nothing happening before it; when the program keeps a clock,
// `perClockRead` releases between its last two clock reads, `sinceClockRead` of them made since
// the last one, and the wall clock `millisecondsIntoSecond` into its second; never past the
// moment the program is due. Pure; ReleaseSlice feeds it.
struct ReleaseState {
  int streak = 0;
  bool clockLoop = false;
  int perClockRead = 0;
  int sinceClockRead = 0;
  int64_t untilDueMs = -1;  // until the program is due; -1 when it is due at no moment
};
int ReleaseMs(const ReleaseState& state, int millisecondsIntoSecond);

// Counters for tests and benchmarks.
struct IdleStats {
  uint64_t waitPoints = 0;
  uint64_t releases = 0;
  uint64_t sleepsOverOneMs = 0;
};
IdleStats& IdleCounters();

}  // namespace pc
