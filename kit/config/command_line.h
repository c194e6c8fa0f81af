// The door's command line: the sysop's switches for the port, its speed, the node, where the
// drop file lies, a local run, RIP for a local run, the local screen and the time-slice method.
#pragma once

// Applies every switch of the command line to the door state, in the order given, so that a
// switch given twice ends with its later value. Words that are not switches, a "/" alone and
// unknown switch letters are ignored; a bad number gives 0. Nothing here can stop the program.
//
//   /B<n>  LockedBaud      /C<n>  ComPort       /N<n>  NodeNumber
//   /L     ForceLocal      /R     ForceRip      /V     LocalScreenOff   /W  NetworkSwitch
//   /M<xy> ConfigSuffix (first two characters)
//   /P<dir> DropFilePath, a backslash added unless it ends in one
void ParseCommandLine();
