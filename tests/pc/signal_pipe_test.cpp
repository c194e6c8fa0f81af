/*
 * Checks the pipe that carries signal numbers from a handler to ordinary code: Note puts one in,
 * Next takes the oldest, and ReadFd gives poll something to wake on. Two tests call Note directly;
 * the last goes through a real handler set by pc::CatchSignal.
 */
#include "pc/host/signal_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace {

// Zero can mark the empty pipe because no signal has that number.
std::vector<int> Drained(const pc::SignalPipe& pipe) {
  std::vector<int> got;
  for (int sig = pipe.Next(); sig != 0; sig = pipe.Next())
    got.push_back(sig);
  return got;
}

TEST(SignalPipe, EachSignalNotedComesOutInTurnByItsNumber) {
  pc::SignalPipe pipe;
  EXPECT_EQ(pipe.ReadFd(), -1);
  pipe.Note(SIGTERM);  // before Open: nowhere to go, and no harm
  ASSERT_TRUE(pipe.Open());
  const int fd = pipe.ReadFd();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(pipe.Open());
  EXPECT_EQ(pipe.ReadFd(), fd) << "a second Open keeps the pipe it has";
  EXPECT_EQ(pipe.Next(), 0);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  for (int sig : {SIGHUP, SIGWINCH, SIGTERM})
    pipe.Note(sig);
  EXPECT_EQ(Drained(pipe), (std::vector<int>{SIGHUP, SIGWINCH, SIGTERM}));
}

TEST(SignalPipe, AFullPipeDropsTheByteAndDrainEmptiesIt) {
  pc::SignalPipe pipe;
  ASSERT_TRUE(pipe.Open());
  // Far more than a pipe holds: the handler must never block.
  for (int i = 0; i < 200000; ++i)
    pipe.Note(SIGWINCH);
  // Cleared first, so an error left by the failed write into the full pipe would show.
  errno = 0;
  pipe.Note(SIGTERM);
  EXPECT_EQ(errno, 0) << "the handler leaves errno as it found it";
  pollfd p{pipe.ReadFd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 1);
  pipe.Drain();
  EXPECT_EQ(poll(&p, 1, 0), 0);
  EXPECT_EQ(pipe.Next(), 0);
}

// At file scope because a handler receives only the signal number.
pc::SignalPipe caught;
void OnCaught(int sig) {
  caught.Note(sig);
}

TEST(SignalPipe, ACaughtSignalWakesThePollAndCutsABlockingCallShort) {
  ASSERT_TRUE(caught.Open());
  struct sigaction before {};
  sigaction(SIGUSR1, nullptr, &before);
  pc::CatchSignal(SIGUSR1, OnCaught);

  // raise returns after the handler has run, so the poll needs no timeout.
  raise(SIGUSR1);
  pollfd p{caught.ReadFd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 1);
  EXPECT_EQ(caught.Next(), SIGUSR1);

  // No SA_RESTART: a read waiting on an empty pipe returns EINTR when the signal comes.
  int quiet[2];
  // The write end stays open during the read; with it closed, read would return 0 at once instead
  // of waiting for the alarm.
  ASSERT_EQ(pipe(quiet), 0);
  struct sigaction now {};
  sigaction(SIGUSR1, nullptr, &now);
  EXPECT_EQ(now.sa_flags & SA_RESTART, 0);
  alarm(0);
  pc::CatchSignal(SIGALRM, OnCaught);
  ualarm(50 * 1000, 0);
  char b;
  errno = 0;
  EXPECT_EQ(read(quiet[0], &b, 1), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(caught.Next(), SIGALRM);
  close(quiet[0]);
  close(quiet[1]);
  signal(SIGALRM, SIG_DFL);
  sigaction(SIGUSR1, &before, nullptr);
}

}  // namespace
