// Files opened by DOS name. Every file the kit and the tools open by name goes through the
// resolver: "\" and "/" both separate directories, a leading drive letter ("C:") is dropped, and
// each part of the name is matched to a directory entry regardless of letter case (an exact
// match first), so DOOR.SYS, PCBoard.Sys and /HOME/BBS/NODE1\ all find their files.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/host/guarded_open.h"
#include "pc/machine/dos.h"

namespace pc {

// The host path for a DOS name. Parts that exist are replaced by their names on disk; a part
// that does not exist is kept as written (so a file can be created under that name).
std::string ResolveDosName(std::string_view dosName);

// True when the DOS name is a directory.
bool IsDosDirectory(std::string_view dosName);

enum class FileMode { kRead, kReadWrite, kCreate };

// An open file with a small read buffer, read byte by byte or in records. All results are DOS
// error numbers: 0 for success.
//
// Run as root, the file is opened under the link rules of pc/host/guarded_open.h: a file refused is
// "access denied" (5), and the sysop is told why.
//
// Only regular files open: a directory is "access denied" (5), and a FIFO, socket or device
// reads as a file that is not there (2), so a FIFO or /dev/zero in place of a drop file ends
// the door with its missing-file message instead of hanging it. The open never waits, and a
// read gives at most kReadLimit bytes: what comes after that counts as past the end.
class DosFile {
 public:
  static constexpr uint64_t kReadLimit = 16u << 20;

  DosFile() = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();

  // kRead opens for reading; kReadWrite needs write access too (a read-only file fails with 5);
  // kCreate creates the file anew or empties it.
  int Open(std::string_view dosName, FileMode mode);
  bool IsOpen() const { return fd_ >= 0; }

  // One byte; false at the end of the file (error stays 0) or on an error (error set).
  bool ReadByte(uint8_t& byte, int& error);
  // Looks at the next byte without taking it.
  bool PeekByte(uint8_t& byte, int& error);
  // Exactly n bytes or an error (a short file is a read error, 100 as the Pascal run-time has
  // it for reading past the end of a typed file).
  int ReadExact(void* into, size_t n);
  int Write(const void* from, size_t n);
  int Close();

  const std::string& HostPath() const { return path_; }

 private:
  int Fill(int& error);
  int fd_ = -1;
  std::string path_;
  uint8_t buffer_[512];
  size_t have_ = 0;
  size_t at_ = 0;
  uint64_t given_ = 0;  // bytes read from the file so far
};

// A file given new contents so that, whatever happens, it holds either the old contents or the
// new ones, and nothing is left beside it that a later run does not clear. The new contents are
// kept in memory until Commit.
//
// A symbolic link is followed (run as root, under the link rules of pc/host/guarded_open.h, which a
// file written in place through several hard links meets too; a refusal is 5, and the sysop is
// told why): the file it names gets the new contents and the link stays. The
// usual way is a temporary file beside the target, with a fixed name (TemporaryName) so that
// one left by a run that was killed is found and removed by the next; the temporary gets the
// target's owner, group and mode, and is renamed over it. Where that cannot keep the file what
// it was (other hard links to it, an owner the program may not give away, a directory it may not
// write), the file is written in place instead, and its old bytes are put back when a write
// fails. The read-only attribute (no write bit at all) is honoured, even for the superuser.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // Checks that the file may be given new contents, clears a temporary that a killed run left,
  // and gets ready to write. The result is a DOS error number; another run still writing the
  // same file gives 5, and Busy says so.
  int Begin(std::string_view dosName);
  bool Busy() const { return busy_; }
  // Adds to the new contents.
  int Write(const void* from, size_t n);
  // Puts the new contents in place and through to the disk.
  int Commit();
  // Throws the new contents away; the file stays as it was.
  void Abandon();
  bool Active() const { return fd_ >= 0; }
  // True when Begin chose to write the file in place.
  bool InPlace() const { return inPlace_; }

  // The temporary beside a target file: its name with ".setdisc-new" after it.
  static std::string TemporaryName(const std::string& target);

 private:
  int BeginRename(bool exists, const struct stat& st, bool& useInPlace);
  int CommitRename();
  int CommitInPlace();

  int Refuse(const std::string& refusal);

  int fd_ = -1;  // the temporary file, or the target itself in place
  bool inPlace_ = false;
  bool busy_ = false;
  FilePlace place_;       // the file that gets the contents, links followed
  std::string tempName_;  // in place_'s directory, while a temporary exists
  std::string contents_;
};

}  // namespace pc
