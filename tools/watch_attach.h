// korvex-watch attached to one door: the door's screen drawn on this terminal as the door sends
// it, every key typed sent to the door, until Ctrl-] detaches, the door ends, or a signal comes.
#pragma once

#include <string>
#include <string_view>

#include "tools/watch_client.h"

namespace watch {

// Ctrl-]: the watcher's own key, never sent to the door.
constexpr char kDetachKey = 0x1D;

// The line korvex-watch ends with when the door of `node` ends, from the door's end frame: "Node
// 1 ended: reason=F10 status=0 ...". Pure.
std::string EndedLine(int node, std::string_view payload);
// The line for a door of `node` that refused the watcher, from the door's refusal frame. Pure.
std::string RefusedLine(int node, std::string_view payload);

// Runs the session on a greeted link; the exit code korvex-watch ends with: 0 after a detach or
// the door's end, 1 when the door hung up without an end or the terminal went, 128 + n for a
// signal n.
int Attach(DoorLink& link);

}  // namespace watch
