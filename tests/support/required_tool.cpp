/*
 * Looks the CI variable up afresh on each call; an unset one counts as false.
 */
#include "tests/support/required_tool.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

bool RunningUnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && (strcasecmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}
