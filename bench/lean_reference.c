/* The yardstick beside the door: a plain C program that does the least a door must, with the
 * door's own screen bytes built in (reference_screen.h is made by the build from a run of the
 * door). It writes them to the caller's line, descriptor 3, in one write, waits for one key with
 * poll and ends. The benchmark starts it exactly as it starts the door. The build makes it twice:
 * lean_reference, linked to the shared C library, and lean_reference_static, a static PIE as the
 * door is.
 */
#include <poll.h>
#include <unistd.h>

#include "reference_screen.h"

int main(void) {
  if (write(3, kScreen, kScreenLength) != (ssize_t)kScreenLength) return 1;
  struct pollfd line = {3, POLLIN, 0};
  if (poll(&line, 1, -1) != 1) return 1;
  char key;
  return read(3, &key, 1) == 1 ? 0 : 1;
}
