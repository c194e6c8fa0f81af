// The benchmarks door_bench runs; each prints its figures and returns the exit code.
#pragma once

#include <string>

// The door's screen bytes after the RIP probe, from one call; empty if the call failed.
std::string DoorScreenBytes();

// Processor time and wake-ups of waiting doors and references, and key-to-exit.
struct WaitOptions {
  int doors = 1;
  int seconds = 10;
  int runs = 3;
  bool local = false;
  bool statusOff = false;
};
int WaitBench(const WaitOptions& options);
// The same for 1, 50, 200 and 1000 doors at once, as one table: processor time, wake-ups,
// key-to-exit and PSS per door beside the reference's.
int ScaleBench(int seconds);

// Start-up: the door's own time to its screen, processor time and peak memory of a whole call,
// key to exit, beside the reference; interleaved runs.
int ScreenBench(int runs);

// Bytes the door sends to the sysop's terminal: start-up and the first screen, then each status
// line tick over `seconds`.
int ConsoleBench(int seconds);

// A waiting door with a watcher attached beside one with none: processor time and wake-ups, and
// the bytes to the watcher: the whole screen, then each status line tick.
int WatchBench(int seconds, int runs);

// A waiting door while `doors` doors of the same node start beside it, one after another, each
// to its screen: how often it is woken, beside a waiting reference.
int NeighboursBench(int doors, int runs);

// Peak resident memory of one waiting door.
int MemoryBench();

// The write system calls to the caller's line over a whole call (under strace).
int WritesBench();
