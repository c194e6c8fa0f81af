// Files opened by DOS name. Every file the kit and the tools open by name goes through the
// resolver: "\" and "/" both separate directories, a leading drive letter ("C:") is dropped, and
// each part of the name is matched to a directory entry regardless of letter case (an exact
// match first), so DOOR.SYS, PCBoard.Sys and /HOME/BBS/NODE1\ all find their files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/dos.h"

namespace pc {

// The host path for a DOS name. Parts that exist are replaced by their names on disk; a part
// that does not exist is kept as written (so a file can be created under that name).
std::string ResolveDosName(std::string_view dosName);

enum class FileMode { kRead, kReadWrite, kCreate };

// An open file with a small read buffer, read byte by byte or in records. All results are DOS
// error numbers: 0 for success.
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

// A file written anew beside the old one under a temporary name. Only Commit puts it in the old
// file's place; until then, and whenever anything fails, the old file stays exactly as it was.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // Checks that the file may be replaced (an existing file must be writable, and so must its
  // directory: the read-only attribute is honoured even for the superuser) and creates the
  // temporary file. The result is a DOS error number.
  int Begin(std::string_view dosName);
  int Write(const void* from, size_t n);
  // Writes the new contents through to the disk and renames them over the old file.
  int Commit();
  // Throws the new contents away.
  void Abandon();
  bool Active() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
  std::string tempPath_;
  unsigned mode_ = 0;
};

}  // namespace pc
