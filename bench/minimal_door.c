/* The yardstick for the door's start-up: a minimal C program that writes a screen's bytes (read
 * from a file) to a descriptor in one write and waits for one key on another.
 *   minimal_door SCREENFILE OUTFD INFD
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  static char screen[1 << 16];
  if (argc < 4) return 2;
  int f = open(argv[1], O_RDONLY);
  if (f < 0) return 2;
  ssize_t n = read(f, screen, sizeof screen);
  close(f);
  if (n < 0) return 2;
  int out = atoi(argv[2]), in = atoi(argv[3]);
  if (write(out, screen, (size_t)n) != n) return 1;
  char key;
  return read(in, &key, 1) == 1 ? 0 : 1;
}
