/*
 * Checks where a door's watch sockets live and what may stand there: the choice of directory, the
 * owner and mode it must have, the names of the sockets, and what happens when a name is taken.
 * The directory rules are tried first on made-up stat records, then on real directories inside a
 * ScratchDir. The socket tests bind real Unix sockets and ask ProbeSocket whether a listener is
 * behind a file, since that decides whether ListenForWatchers takes the plain node name or one
 * with the pid added.
 */
#include "pc/watch_place.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/scratch_dir.h"

namespace {

TEST(WatchDirectory, FollowsTheVariablesInTheirOrder) {
  EXPECT_EQ(pc::WatchDirectoryFrom("/srv/watch", "/run/user/1000", 1000), "/srv/watch");
  EXPECT_EQ(pc::WatchDirectoryFrom("", "/run/user/1000", 1000), "/run/user/1000/korvex");
  EXPECT_EQ(pc::WatchDirectoryFrom("", "", 1000), "/tmp/korvex-1000");
  EXPECT_EQ(pc::WatchDirectoryFrom("", "", 0), "/tmp/korvex-0");
}

// Fills in mode and owner and leaves the rest zero, so that owners and file types can be tried
// which a test without root could not create on disk.
struct stat Stat(mode_t mode, uid_t uid) {
  struct stat st {};
  st.st_mode = mode;
  st.st_uid = uid;
  return st;
}

TEST(WatchDirectory, IsUsedOnlyWhenNobodyElseCanReachIt) {
  struct Case {
    mode_t mode;
    uid_t owner;
    const char* fault;  // a part of the reason; empty when the door uses it
  };
  // Bits for group or others are a fault even when they are execute alone (0711, 0701), while a
  // missing owner bit is not (0500). The link row expects the file type to be named, not the mode
  // 0777 that comes with it.
  const Case cases[] = {
      {S_IFDIR | 0700, 1000, ""},
      {S_IFDIR | 0500, 1000, ""},
      {S_IFDIR | 0750, 1000, "has mode 0750"},
      {S_IFDIR | 0711, 1000, "has mode 0711"},
      {S_IFDIR | 0701, 1000, "has mode 0701"},
      {S_IFDIR | 01777, 1000, "has mode 1777"},
      {S_IFDIR | 0700, 1001, "belongs to user 1001"},
      {S_IFDIR | 0700, 0, "belongs to user 0"},
      {S_IFLNK | 0777, 1000, "symbolic link"},
      {S_IFREG | 0600, 1000, "not a directory"},
  };
  for (const Case& c : cases) {
    const std::string fault = pc::WatchDirectoryFault(Stat(c.mode, c.owner), 1000);
    // The empty case needs its own check: find("") succeeds at 0 in every string, so it would
    // accept a fault that should not be there.
    if (*c.fault == 0)
      EXPECT_EQ(fault, "") << std::oct << c.mode;
    else
      EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

// Uses lstat, so a link would give its own mode and not its target's. The mask drops the file type
// bits; if the path is missing the result is 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(WatchDirectory, IsMadePrivateWhenMissingAndRefusedWhenOpen) {
  ScratchDir scratch;
  std::string error;
  // Made 0700 whatever the umask would allow.
  const mode_t umaskBefore = umask(0);
  const std::string made = scratch.File("watch");
  EXPECT_TRUE(pc::PrepareWatchDirectory(made, getuid(), error)) << error;
  // The umask belongs to the whole process, so it is put back before anything else is created.
  umask(umaskBefore);
  EXPECT_EQ(ModeOf(made), 0700u);
  // Again: it is there, and fine.
  EXPECT_TRUE(pc::PrepareWatchDirectory(made, getuid(), error)) << error;

  chmod(made.c_str(), 0755);
  EXPECT_FALSE(pc::PrepareWatchDirectory(made, getuid(), error));
  EXPECT_NE(error.find("has mode 0755"), std::string::npos) << error;
  EXPECT_EQ(ModeOf(made), 0755u);  // the door does not change the sysop's directory

  const std::string link = scratch.File("link");
  // Private again, so that the link is the one thing left to refuse; with 0755 still set the mode
  // could be the reason.
  chmod(made.c_str(), 0700);
  ASSERT_EQ(symlink(made.c_str(), link.c_str()), 0);
  EXPECT_FALSE(pc::PrepareWatchDirectory(link, getuid(), error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;

  // The parents are missing too, and they are not created on the way.
  EXPECT_FALSE(pc::PrepareWatchDirectory(scratch.File("no/such/place"), getuid(), error));
  EXPECT_NE(error.find("cannot be made"), std::string::npos) << error;

  // Giving a directory to another user takes root, so elsewhere this part is passed over.
  if (getuid() == 0) {
    ASSERT_EQ(chown(made.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(pc::PrepareWatchDirectory(made, 0, error));
    EXPECT_NE(error.find("belongs to user 65534"), std::string::npos) << error;
  }
}

TEST(WatchSocketNames, NameTheNodeAndThePid) {
  EXPECT_EQ(pc::WatchSocketName(1), "node1.sock");
  EXPECT_EQ(pc::WatchSocketName(12, 4242), "node12-4242.sock");
  struct Case {
    const char* name;
    bool read;
    int node;
    long pid;
  };
  // Nodes run from 0 to 255. A name without a pid reads as pid 0, and a written "-0" is refused,
  // so the two cannot be confused. 12345678901 does not fit in 32 bits.
  const Case cases[] = {
      {"node1.sock", true, 1, 0},      {"node255-99.sock", true, 255, 99},
      {"node0.sock", true, 0, 0},      {"node256.sock", false, 0, 0},
      {"node.sock", false, 0, 0},      {"node1-.sock", false, 0, 0},
      {"node1-0.sock", false, 0, 0},   {"node1x.sock", false, 0, 0},
      {"node1.sock.old", false, 0, 0}, {"Node1.sock", false, 0, 0},
      {"node-1.sock", false, 0, 0},    {"node1-12345678901.sock", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that a 0 read from "node0.sock" was really stored.
    int node = -1;
    long pid = -1;
    EXPECT_EQ(pc::ParseWatchSocketName(c.name, node, pid), c.read) << c.name;
    if (c.read) {
      EXPECT_EQ(node, c.node) << c.name;
      EXPECT_EQ(pid, c.pid) << c.name;
    }
  }
}

// A socket bound at `path` and closed without removing it: what a door killed with SIGKILL
// leaves.
void LeaveStaleSocket(const std::string& path) {
  std::string ignored;
  sockaddr_un address{};
  ASSERT_TRUE(pc::UnixAddress(path, address));
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Closing a bound Unix socket leaves its file in the directory, with nothing behind it to take a
  // connection.
  close(fd);
}

TEST(WatchSocket, IsTheNodesOwnNameUnlessALiveDoorHasIt) {
  ScratchDir dir;
  std::string path, error;
  const int first = pc::ListenForWatchers(dir.Path(), 1, 100, path, error);
  ASSERT_GE(first, 0) << error;
  EXPECT_EQ(path, dir.File("node1.sock"));
  // Nothing in this test accepts connections: listening is enough to count as live.
  EXPECT_EQ(pc::ProbeSocket(path), pc::SocketAt::kLive);

  // A second door of node 1 while the first runs: a name of its own, the first left alone.
  const int second = pc::ListenForWatchers(dir.Path(), 1, 200, path, error);
  ASSERT_GE(second, 0) << error;
  EXPECT_EQ(path, dir.File("node1-200.sock"));
  EXPECT_EQ(pc::ProbeSocket(dir.File("node1.sock")), pc::SocketAt::kLive);

  // Another node is not in the way.
  const int other = pc::ListenForWatchers(dir.Path(), 2, 100, path, error);
  ASSERT_GE(other, 0) << error;
  EXPECT_EQ(path, dir.File("node2.sock"));
  for (int fd : {first, second, other})
    close(fd);
}

TEST(WatchSocket, LeftOverByAKilledDoorIsReplaced) {
  ScratchDir dir;
  LeaveStaleSocket(dir.File("node3.sock"));
  EXPECT_EQ(pc::ProbeSocket(dir.File("node3.sock")), pc::SocketAt::kStale);
  std::string path, error;
  const int fd = pc::ListenForWatchers(dir.Path(), 3, 100, path, error);
  ASSERT_GE(fd, 0) << error;
  EXPECT_EQ(path, dir.File("node3.sock"));
  EXPECT_EQ(pc::ProbeSocket(path), pc::SocketAt::kLive);
  close(fd);
}

TEST(WatchSocket, AFileThatIsNoSocketIsLeftAlone) {
  ScratchDir dir;
  dir.Write("node4.sock", "notes");
  EXPECT_EQ(pc::ProbeSocket(dir.File("node4.sock")), pc::SocketAt::kOther);
  EXPECT_EQ(pc::ProbeSocket(dir.File("node5.sock")), pc::SocketAt::kNothing);
  std::string path, error;
  const int fd = pc::ListenForWatchers(dir.Path(), 4, 100, path, error);
  ASSERT_GE(fd, 0) << error;
  // The plain name is held by an ordinary file, so the pid goes into the name, just as with a live
  // door.
  EXPECT_EQ(path, dir.File("node4-100.sock"));
  EXPECT_EQ(dir.Read("node4.sock"), "notes");
  close(fd);
}

TEST(WatchSocket, APathTooLongForASocketIsTold) {
  // A Unix socket path has room for 108 bytes on Linux, and the 120 letters alone exceed that
  // before the socket's name is added.
  const std::string deep = "/tmp/" + std::string(120, 'd');
  std::string path, error;
  EXPECT_LT(pc::ListenForWatchers(deep, 1, 100, path, error), 0);
  EXPECT_FALSE(error.empty());
}

}  // namespace
