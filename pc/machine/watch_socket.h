// The door's local screen offered to watchers: a listening Unix socket in the watch directory
// (pc/host/watch_place.h) that korvex-watch connects to, speaking the frames of
// pc/codec/watch_protocol.h.
//
// Each attached watcher is one more console: it gets the screen drawn by the same renderer as
// the sysop's terminal (the whole screen first, then what changed, at the same wait points),
// and what it types goes through a key decoder of its own into the keyboard buffer, so the
// sysop's keys F1, F2, F7, F8 and F10 and any key of the screen work from it. Ctrl-C from a
// watcher is a key like the others, not a break: a sysop ending a watcher must not end the
// caller's door by it.
//
// Only the door's own user and root may watch (the peer's credentials from the socket); anybody
// else is told so, logged and hung up on, and nothing is read from them. A watcher's output is
// bounded: one that stops reading and falls kWatcherOutputLimit behind is dropped, so a stalled
// watcher never slows the door or the caller. A connection that does not attach within
// kWatcherAttachMs is hung up on.
//
// Nobody watching costs nothing while the door waits: the listening socket is one more
// descriptor in the wait points' poll, which wakes only when a watcher connects.
//
// The socket goes away at every end of the program (Halt runs the end; an exit that bypasses it
// removes the socket at least); a door killed with SIGKILL leaves it behind, and the next door
// of that node replaces it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Output a watcher may leave unread before it is dropped.
constexpr size_t kWatcherOutputLimit = 65536;
// Watchers of one door at once; a further one is told so and hung up on.
constexpr int kMostWatchers = 8;
// A connection that has not attached this long after it was accepted is hung up on: a listing
// takes its greeting and goes at once, and connections left open must not hold every slot.
constexpr uint64_t kWatcherAttachMs = 5000;

// What a watcher is told about the call, asked for each time one connects.
struct WatchCall {
  std::string caller;  // code page 437, as the door holds it
  std::string line;    // what the caller is on ("fd:3", "local")
  bool timeLimited = false;
  int32_t secondsLeft = 0;
  uint64_t startMs = 0;  // the monotonic clock at the start of the call
};
using WatchCallReport = WatchCall (*)();

// Listens for watchers of node `node` in the watch directory. False when the door goes on
// without (the reason is in the log). A second offer replaces the first.
bool OfferWatch(int node, WatchCallReport report);
// The line the watchers get when the door ends: the reason, as the log has it.
void SetWatchEndLine(std::string_view line);
// Tells the attached watchers the end and hangs up on everyone, closes the socket and removes
// it. Every end of the program runs this.
void CloseWatch();

// The socket's path while the screen is offered; empty otherwise.
const std::string& WatchSocketPath();
// Watchers attached now.
int AttachedWatchers();

}  // namespace pc
