// Opening a file by name when the program runs as root, in places other users may write (a door's
// home that belongs to the BBS's user, its log directory, its node directories).
//
// Run as root, the program follows a symbolic link only when the link belongs to root or to the
// owner of the file it leads to (for a file not made yet: the owner of the directory it would be
// made in). Every link on the way is checked so, those of the directories too, and the check is
// made on what was opened: each part of the name is opened by itself without following a link,
// so nothing can be swapped between the check and the use. A file with several hard links is
// opened for writing only when it belongs to the owner of the directory it is reached from, or
// that directory belongs to root. So the BBS's user cannot make root read or write root's files
// by planting links, and a sysop's own link (made by root, or by the BBS's user to the BBS's
// user's file) keeps working.
//
// Run as any other user, the kernel's permissions are the rule: the name is opened as open(2)
// opens it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace pc {

// True when the rules above apply: the program runs as root.
bool GuardingLinks();

// open(2) of `path` under the rules. A file refused is -1 with errno EACCES, and `refusal` says
// which file, through which link, and whose both are; nothing was read or written. O_TRUNC
// empties the file only once it is accepted.
int GuardedOpen(const std::string& path, int flags, mode_t mode, std::string& refusal);

// A link met on the way to a file.
struct LinkMet {
  std::string path;  // the link, as it was reached
  uid_t owner = 0;
};

// Where a name leads: the directory its file is in (held open) and the file's name there, once
// every link is followed (under the rules when they apply). The file itself may not exist.
class FilePlace {
 public:
  FilePlace() = default;
  FilePlace(const FilePlace&) = delete;
  FilePlace& operator=(const FilePlace&) = delete;
  ~FilePlace();

  // 0, or the errno of the failure; EACCES with `refusal` set when a link on the way is refused.
  int Reach(const std::string& path, std::string& refusal);

  int Dir() const { return dir_; }
  const std::string& DirPath() const { return dirPath_; }
  const std::string& Name() const { return name_; }
  // The file's path as it was reached (for messages and for the tests of the callers).
  std::string Path() const;
  // The path the caller gave.
  const std::string& Asked() const { return asked_; }
  // The links followed to the file itself (not those of its directories, checked on the way).
  const std::vector<LinkMet>& Links() const { return links_; }
  // The file is named by one of the kernel's own links under /proc (/dev/stderr leads there):
  // it is opened as the kernel follows it.
  bool ThroughProc() const { return kernelLink_; }

  // Whether the file `file` (as fstat gives it, opened from this place) may be used: the links to
  // it and, when `writing`, its hard links. Empty when it may; else the refusal.
  std::string Check(const struct stat& file, bool writing) const;
  // Whether a file that is not there yet may be made here through the links followed.
  std::string CheckNew() const;

 private:
  friend class Walk;
  void Close();
  int dir_ = -1;
  std::string dirPath_;
  std::string name_;
  std::string asked_;
  std::vector<LinkMet> links_;
  bool kernelLink_ = false;
};

}  // namespace pc
