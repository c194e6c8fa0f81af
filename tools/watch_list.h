// korvex-watch's list of the running doors: one row per door that answered, in node order.
#pragma once

#include <string>
#include <vector>

#include "tools/watch_client.h"

namespace watch {

// The table: node, process id, caller, time left, line, how long the call has run; a door that
// would not be watched, or did not answer, gets a row saying so. Everything a door said is
// printed as text only (PrintableText). The table fits in 80 columns. Empty when no door answered
// at all (the stale sockets of killed doors are passed over). Pure.
std::string DoorTable(const std::vector<DoorSocket>& sockets, const std::vector<DoorLink>& links);

}  // namespace watch
