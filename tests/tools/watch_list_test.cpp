/*
 * Pins down the text korvex-watch prints for its list of doors, and the rule by which it accepts
 * or rejects the directory that holds their sockets. The table tests fill in links by hand, so no
 * socket is opened, and compare the result with exact columns. The sockets and links passed to
 * DoorTable are parallel: entry i of one belongs to entry i of the other. The directory test
 * likewise builds its stat records in memory and looks for a telling part of each reason.
 */
#include "tools/watch_list.h"

#include <gtest/gtest.h>

#include "tools/watch_client.h"

namespace {

// Builds the link of a door that has sent its hello. A negative left stands for a caller without a
// time limit, which the table shows as "none"; zero would still count as a limit.
watch::DoorLink Greeted(int node, long pid, const std::string& caller, int left,
                        const std::string& line, int running) {
  watch::DoorLink l;
  l.greeted = true;
  l.hello.node = node;
  l.hello.pid = pid;
  l.hello.caller = caller;
  l.hello.timeLimited = left >= 0;
  l.hello.secondsLeft = left;
  l.hello.line = line;
  l.hello.runningSeconds = running;
  return l;
}

TEST(DoorTable, OneRowPerDoorAndNothingForTheStaleSocketsOfKilledDoors) {
  std::vector<watch::DoorSocket> sockets = {{"/w/node1.sock", 1, 0},
                                            {"/w/node1-77.sock", 1, 77},
                                            {"/w/node2.sock", 2, 0},
                                            {"/w/node3.sock", 3, 0},
                                            {"/w/node4.sock", 4, 0}};
  std::vector<watch::DoorLink> links(5);
  links[0] = Greeted(1, 4242, "JOHN SMITH", 3570, "fd:3", 31);
  links[1] = Greeted(1, 77, "IDA LIND", -1, "tcp:127.0.0.1:2323", 3725);
  // Node 2 must get no row at all, while the refused door and the silent one below keep theirs
  // with the reason in brackets. Their links carry no hello, so the node number in those rows
  // comes from the socket and the unknown pid is a question mark.
  links[2].stale = true;
  links[3].refusal = "only the door's own user (1000) and root may watch this door";
  links[4].error = "did not answer";
  // Times are minutes and seconds until an hour is full: 3570 is 59:30 and 31 is 0:31, but 3725 is
  // 3600 + 125 and so 1:02:05.
  EXPECT_EQ(watch::DoorTable(sockets, links),
            "NODE      PID  CALLER                       LEFT  LINE                 RUNNING\n"
            "   1     4242  JOHN SMITH                  59:30  fd:3                    0:31\n"
            "   1       77  IDA LIND                     none  tcp:127.0.0.1:2323   1:02:05\n"
            "   3        ?  (refused: only the door's own user (1000) and root may watch this "
            "door)\n"
            "   4        ?  (did not answer)\n");
}

TEST(DoorTable, IsEmptyWhenNoDoorRuns) {
  std::vector<watch::DoorSocket> sockets = {{"/w/node1.sock", 1, 0}};
  std::vector<watch::DoorLink> links(1);
  // With the only link stale no row is left, and the heading must go too, so that a caller can
  // test for an empty string.
  links[0].stale = true;
  EXPECT_EQ(watch::DoorTable(sockets, links), "");
  EXPECT_EQ(watch::DoorTable({}, {}), "");
}

TEST(DoorTable, FitsEightyColumnsWhateverTheNamesAre) {
  std::vector<watch::DoorSocket> sockets = {{"/w/node1.sock", 1, 0}};
  std::vector<watch::DoorLink> links = {
      Greeted(1, 5, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD JONES", 60, "tcp:[2001:db8::1]:2323", 36000)};
  // The sum for this row: 15 columns up to the name, 22 for the name, 9 for the time left, 2
  // blanks, 22 for the line and 10 for the running time make 80. The name has 36 characters and is
  // cut after the V.
  const std::string table = watch::DoorTable(sockets, links);
  // The line whole; the caller's name cut to what is left of 80 columns.
  EXPECT_EQ(table.substr(table.find('\n') + 1),
            "   1        5  ABCDEFGHIJKLMNOPQRSTUV     1:00  tcp:[2001:db8::1]:2323  10:00:00\n");
  // Measures each line up to its newline, heading included.
  for (size_t start = 0, end; (end = table.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_EQ(end - start, 80u);
  // Characters beyond ASCII take one column each.
  links[0].hello.caller = "ÅSA ÖBERG";
  // The name is 9 characters but 11 bytes in UTF-8. Padding counted in bytes would pull the time
  // two columns to the left.
  EXPECT_NE(watch::DoorTable(sockets, links).find("ÅSA ÖBERG                  1:00"),
            std::string::npos);
}

TEST(DoorTable, TheLineColumnIsAsWideAsTheLongestLine) {
  std::vector<watch::DoorSocket> sockets = {{"/w/node1.sock", 1, 0}, {"/w/node2.sock", 2, 0}};
  std::vector<watch::DoorLink> links = {
      Greeted(1, 4242, "JOHN SMITH", 3570, "connect:127.0.0.1:33313", 31),
      Greeted(2, 4377, "IDA LIND", 724, "connect:127.0.0.1:33314", 3725)};
  // The line is 23 characters here, one more than in the test above, so the name column shrinks
  // from 22 to 21 and the row still fills 80.
  EXPECT_EQ(watch::DoorTable(sockets, links),
            "NODE      PID  CALLER                    LEFT  LINE                      RUNNING\n"
            "   1     4242  JOHN SMITH               59:30  connect:127.0.0.1:33313      0:31\n"
            "   2     4377  IDA LIND                 12:04  connect:127.0.0.1:33314   1:02:05\n");
  // Short lines: a narrow column, the caller's name as wide as it may be.
  links[0].hello.line = links[1].hello.line = "fd:3";
  // The heading is 64 characters and a newline, and 19 more reach the end of JOHN: 84. The name
  // column stops growing at 24, so this table is narrower than 80.
  EXPECT_EQ(watch::DoorTable(sockets, links).substr(0, 84),
            "NODE      PID  CALLER                       LEFT  LINE   RUNNING\n"
            "   1     4242  JOHN");
  // A line longer than fits is still shown whole; the name gets its least.
  const std::string longest = "connect:[2001:db8:1234:5678:9abc:def0:1234:5678]:65535";
  // These 54 characters leave less than nothing for the name, which still keeps 10 columns. The
  // row grows to 100 rather than losing part of the line.
  links[0].hello.line = longest;
  const std::string table = watch::DoorTable(sockets, links);
  EXPECT_NE(table.find("   1     4242  JOHN SMITH    59:30  " + longest + "      0:31\n"),
            std::string::npos)
      << table;
}

TEST(DoorTable, WhatADoorSaidIsPrintedAsText) {
  std::vector<watch::DoorSocket> sockets = {{"/w/node1.sock", 1, 0}, {"/w/node2.sock", 2, 0}};
  // Each byte of a control sequence becomes one question mark, so C2 9B gives two. The literals
  // are split because a hex escape takes in all hex digits after it: \x9b2 would be one escape.
  std::vector<watch::DoorLink> links = {Greeted(1, 7,
                                                "JOHN\xc2\x9b"
                                                "2J",
                                                60,
                                                "fd:3\x9d"
                                                "0;T\x07",
                                                1),
                                        watch::DoorLink{}};
  links[1].refusal =
      "busy \x1b]2;TITLE\x07\x1b"
      "c\xe0\x82\x9b";
  EXPECT_EQ(watch::DoorTable(sockets, links),
            "NODE      PID  CALLER                       LEFT  LINE        RUNNING\n"
            "   1        7  JOHN??2J                     1:00  fd:3?0;T?      0:01\n"
            "   2        ?  (refused: busy ?]2;TITLE??c??"
            "?)\n");
}

TEST(ClientDirectory, IsTrustedOnlyUnderTheDoorsRulesUnlessNamed) {
  struct Case {
    // File type and permission bits together, as in st_mode.
    mode_t mode;
    uid_t owner;
    uid_t me;
    bool named;         // with -d
    const char* fault;  // part of the reason; empty when trusted
  };
  // Mode 0711 shows the difference between the two rules: unnamed it fails for not being 0700,
  // named it passes because neither group nor others may write. The sticky bit of 01777 does not
  // make up for its write bits.
  const Case cases[] = {
      {S_IFDIR | 0700, 1000, 1000, false, ""},
      {S_IFDIR | 0700, 0, 0, false, ""},
      // Root's watcher takes no other user's directory for its own.
      {S_IFDIR | 0700, 65534, 0, false, "belongs to user 65534"},
      {S_IFDIR | 0700, 65534, 0, false, "mode 0700"},
      {S_IFDIR | 0700, 0, 1000, false, "belongs to user 0"},
      {S_IFDIR | 0711, 1000, 1000, false, "has mode 0711, not 0700"},
      {S_IFLNK | 0777, 1000, 1000, false, "symbolic link"},
      {S_IFREG | 0600, 1000, 1000, false, "not a directory"},
      // Named: another user's, on purpose, when only its owner may change it.
      {S_IFDIR | 0700, 1001, 0, true, ""},
      {S_IFDIR | 0711, 0, 1000, true, ""},
      {S_IFDIR | 0700, 1001, 1000, true, ""},
      {S_IFDIR | 0770, 1000, 1000, true, "has mode 0770"},
      {S_IFDIR | 01777, 0, 1000, true, "has mode 1777"},
      {S_IFLNK | 0777, 1000, 1000, true, "symbolic link"},
      {S_IFREG | 0600, 1000, 1000, true, "not a directory"},
  };
  for (const Case& c : cases) {
    struct stat st {};
    st.st_mode = c.mode;
    st.st_uid = c.owner;
    const std::string fault = watch::ClientDirectoryFault(st, c.me, c.named);
    // An accepted directory needs its own branch: searching for an empty string succeeds in any
    // text, so find alone would pass whatever fault came back.
    if (*c.fault == 0)
      EXPECT_EQ(fault, "") << std::oct << c.mode << " " << std::dec << c.owner;
    else
      EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

}  // namespace
