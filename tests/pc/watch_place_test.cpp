#include "pc/host/watch_place.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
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

// A door's listening socket and the lock beside it, as ListenForWatchers gives them.
struct Listening {
  Listening(const std::string& dir, int node, long pid) {
    fd = pc::ListenForWatchers(dir, node, pid, path, lock, error);
  }
  ~Listening() { Die(); }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
  // What the kernel does when a door is killed: both closed, nothing removed.
  void Die() {
    if (fd >= 0) close(fd);
    if (lock >= 0) close(lock);
    fd = lock = -1;
  }
  int fd = -1, lock = -1;
  std::string path, error;
};

bool CloseOnExec(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

TEST(WatchSocket, IsTheNodesOwnNameUnlessALiveDoorHasIt) {
  ScratchDir dir;
  Listening first(dir.Path(), 1, 100);
  ASSERT_GE(first.fd, 0) << first.error;
  EXPECT_EQ(first.path, dir.File("node1.sock"));
  EXPECT_EQ(pc::ProbeSocket(first.path), pc::SocketAt::kLive);

  // A second door of node 1 while the first runs: a name of its own, the first left alone.
  Listening second(dir.Path(), 1, 200);
  ASSERT_GE(second.fd, 0) << second.error;
  EXPECT_EQ(second.path, dir.File("node1-200.sock"));
  EXPECT_EQ(pc::ProbeSocket(dir.File("node1.sock")), pc::SocketAt::kLive);

  // Another node is not in the way.
  Listening other(dir.Path(), 2, 100);
  ASSERT_GE(other.fd, 0) << other.error;
  EXPECT_EQ(other.path, dir.File("node2.sock"));
}

// True when a connection waits on the listening socket `fd`: the door would wake for it.
bool Woken(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) != 0;
}

TEST(WatchSocket, ALiveDoorHoldsTheLockBesideItAndIsNeverWokenToSeeWhetherItLives) {
  ScratchDir dir;
  Listening live(dir.Path(), 1, 100);
  ASSERT_GE(live.fd, 0) << live.error;
  EXPECT_TRUE(CloseOnExec(live.fd));
  EXPECT_TRUE(CloseOnExec(live.lock));
  EXPECT_EQ(pc::WatchLockPath(live.path), dir.File("node1.lock"));
  struct stat st {};
  EXPECT_EQ(lstat(dir.File("node1.lock").c_str(), &st), 0);
  // Doors of the same node starting beside it, and a look at the socket.
  for (long pid : {200, 300}) {
    Listening next(dir.Path(), 1, pid);
    ASSERT_GE(next.fd, 0) << next.error;
    EXPECT_EQ(next.path, dir.File(pc::WatchSocketName(1, pid)));
    EXPECT_TRUE(CloseOnExec(next.lock));
  }
  EXPECT_EQ(pc::ProbeSocket(dir.File("node1.sock")), pc::SocketAt::kLive);
  EXPECT_FALSE(Woken(live.fd));

  // Killed: the kernel lets go of the lock, and the next door takes the name over.
  live.Die();
  EXPECT_EQ(pc::ProbeSocket(dir.File("node1.sock")), pc::SocketAt::kStale);
  Listening next(dir.Path(), 1, 400);
  ASSERT_GE(next.fd, 0) << next.error;
  EXPECT_EQ(next.path, dir.File("node1.sock"));
  EXPECT_EQ(pc::ProbeSocket(next.path), pc::SocketAt::kLive);
}

TEST(WatchSocket, ALockLetGoOfTakesItsFileAlong) {
  ScratchDir dir;
  Listening door(dir.Path(), 1, 100);
  ASSERT_GE(door.fd, 0) << door.error;
  const std::string lock = pc::WatchLockPath(door.path);
  pc::ReleaseWatchLock(door.lock, lock);
  door.lock = -1;
  struct stat st {};
  EXPECT_NE(lstat(lock.c_str(), &st), 0);
}

TEST(WatchSocket, LeftOverByAKilledDoorIsReplaced) {
  ScratchDir dir;
  LeaveStaleSocket(dir.File("node3.sock"));
  EXPECT_EQ(pc::ProbeSocket(dir.File("node3.sock")), pc::SocketAt::kStale);
  Listening door(dir.Path(), 3, 100);
  ASSERT_GE(door.fd, 0) << door.error;
  EXPECT_EQ(door.path, dir.File("node3.sock"));
  EXPECT_EQ(pc::ProbeSocket(door.path), pc::SocketAt::kLive);
}

TEST(WatchSocket, ASocketAnsweredWithoutALockIsLeftAlone) {
  // A door of a build from before the lock: it answers, and holds no lock.
  ScratchDir dir;
  sockaddr_un address{};
  ASSERT_TRUE(pc::UnixAddress(dir.File("node6.sock"), address));
  const int older = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(older, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(older, 8), 0);
  EXPECT_EQ(pc::ProbeSocket(dir.File("node6.sock")), pc::SocketAt::kLive);
  Listening door(dir.Path(), 6, 100);
  ASSERT_GE(door.fd, 0) << door.error;
  EXPECT_EQ(door.path, dir.File("node6-100.sock"));
  // The lock it took to look is let go of and its file removed.
  struct stat st {};
  EXPECT_NE(lstat(dir.File("node6.lock").c_str(), &st), 0);
  close(older);
}

TEST(WatchSocket, AFileThatIsNoSocketIsLeftAlone) {
  ScratchDir dir;
  dir.Write("node4.sock", "notes");
  EXPECT_EQ(pc::ProbeSocket(dir.File("node4.sock")), pc::SocketAt::kOther);
  EXPECT_EQ(pc::ProbeSocket(dir.File("node5.sock")), pc::SocketAt::kNothing);
  Listening door(dir.Path(), 4, 100);
  ASSERT_GE(door.fd, 0) << door.error;
  EXPECT_EQ(door.path, dir.File("node4-100.sock"));
  EXPECT_EQ(dir.Read("node4.sock"), "notes");
}

TEST(WatchSocket, APathTooLongForASocketIsTold) {
  const std::string deep = "/tmp/" + std::string(120, 'd');
  std::string path, error;
  int lock = -1;
  EXPECT_LT(pc::ListenForWatchers(deep, 1, 100, path, lock, error), 0);
  EXPECT_EQ(lock, -1);
  EXPECT_FALSE(error.empty());
}

}  // namespace
