// The host's open files as the machine sees them: which file a descriptor is (so that standard
// input can be told apart from the caller's line by what it is, not by how it was named), and
// the settings the machine changes on descriptors it is handed: the non-blocking flag and, on a
// terminal, raw mode.
//
// Settings are kept per file, not per descriptor number. Several descriptors may lead to one
// terminal (standard input and output on one pty, the console and the line on one device), and
// two descriptors may share one open file, and with it its flags: standard input and output
// handed down as one socket. A terminal's settings are saved by the first holder and put back
// when the last one lets go; the non-blocking flag is cleared again only on the descriptors on
// which the machine set it, once nobody holds the file any more. So every descriptor is given
// back exactly as it was found, whatever the order in which its holders come and go.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>

namespace pc {

// Which file a descriptor or a path is: device and inode (a socket's own inode), or the device
// number for a terminal or another character device, so that a pty reached by its name and by
// an inherited descriptor is the same file.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool valid = false;
  bool operator==(const FileId& o) const {
    return valid && o.valid && dev == o.dev && ino == o.ino;
  }
};

FileId IdentifyDescriptor(int fd);
FileId IdentifyPath(const std::string& path);

// Raw terminal settings made from `t`: no canonical mode, echo, signal characters, output
// processing or flow-control characters; reads return each byte as it comes. Speed and the
// control flags stay as they are.
termios RawSettings(const termios& t);

// Takes a descriptor over: non-blocking, and on a terminal `settings` (raw mode when null). The
// first holder of a file saves what was there.
void HoldDescriptor(int fd, const termios* settings = nullptr);
// Changes the terminal settings of a held descriptor (a device's speed, say); they are what
// the machine puts back after a stop.
void ChangeHeldSettings(int fd, const termios& settings);
// Lets go of a descriptor; `closing` when the holder is about to close it. When the last holder
// of the file lets go, its settings and flags come back as they were found. `keepHupclOff`:
// a serial device the machine closes keeps HUPCL off, so that closing it does not hang the
// modem up.
void ReleaseDescriptor(int fd, bool closing, bool keepHupclOff = false);

// SIGTSTP: every held file as it was found, so the shell gets its terminal back. After the
// stop, TakeBackDescriptors saves the settings anew (the sysop may have changed them) and makes
// them the machine's again. ReapplyHeldSettings puts the machine's settings back after someone
// else (a shell, after SIGSTOP) changed them.
void GiveBackDescriptors();
void TakeBackDescriptors();
void ReapplyHeldSettings();
bool DescriptorsGivenBack();

// Puts everything back; the last step of every end, also when the program ends past Halt.
void RestoreAllDescriptors();

}  // namespace pc
