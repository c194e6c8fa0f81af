// The door's command line: the sysop's switches for the port, its speed, the node, where the
// drop file lies, a local run, RIP for a local run, the local screen and the time-slice method.
#pragma once

#include <cstdint>

namespace korvex {

// Applies every switch of the command line to the door state, in the order given, so that a
// switch given twice ends with its later value. Words that are not switches, a "/" alone and
// unknown switch letters are ignored; a bad number gives 0. Nothing here can stop the program.
//
//   /B<n>  LockedBaud      /C<n>  ComPort       /N<n>  NodeNumber
//   /L     ForceLocal      /R     ForceRip      /V     LocalScreenOff   /W  NetworkSwitch
//   /M<xy> ConfigSuffix (first two characters)
//   /P<dir> DropFilePath, a backslash added unless it ends in one
//
// Two switches for the BBSes of today, which pass the drop file's full path and the caller's
// socket on the command line:
//   /D<path> the drop file's full path (its name wins over the format's own), or a directory,
//            which then counts as /P; the path keeps the letter case it was given in
//   /H<n>   the port the door opens is inherited descriptor n (KORVEX_COMn still wins)
// Of /P and /D, the later one on the command line decides where the drop file is.
void ParseCommandLine();

// The node the command line names, as ParseCommandLine takes it (the last /N wins); 0 when it
// names none. Start-up reads it first, so that the log names the node from its first line.
uint8_t CommandLineNode();

}  // namespace korvex
