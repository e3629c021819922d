/*
 * Checks how the socket code reports each outcome by sending to a Unix datagram socket that the
 * test itself binds in a temporary directory. The fixture plays the logger: Bind opens the
 * receiving end, Fill stuffs its queue and Receive takes one datagram out without blocking. Tests
 * that need a full queue call Bind, then Fill, and make room again through Receive, in one case
 * from a second thread.
 */
#include "audit/log_socket.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace audit {
namespace {

// A datagram socket bound in a fresh directory, standing in for /dev/log.
class LoggerSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tov-audit-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/log";
  }
  void TearDown() override {
    // Still -1 when a test never bound the socket, or closed it itself.
    if (fd_ >= 0) close(fd_);
    // The socket file outlives its descriptor, and rmdir removes only an empty directory.
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  void Bind() {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd_, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Fits sun_path with ease: the path is 25 characters long.
    std::strcpy(addr.sun_path, path_.c_str());
    ASSERT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  std::string Receive() {
    // Larger than the biggest datagram sent here (8192 bytes), since recv drops whatever does not
    // fit.
    char buf[70000];
    ssize_t got = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    return got < 0 ? "(nothing)" : std::string(buf, static_cast<std::size_t>(got));
  }

  // Fills the logger's queue until a record would have to wait.
  void Fill() {
    int err = 0;
    Delivery d = Delivery::Delivered;
    // With a wait of 0 a full queue gives Lost and ETIMEDOUT at once, which ends the loop; the
    // count stops it should the queue never fill.
    for (int i = 0; i < 100000 && d == Delivery::Delivered; ++i) {
      d = SendDatagram(path_.c_str(), record_, 0, &err);
    }
    ASSERT_EQ(d, Delivery::Lost);
    ASSERT_EQ(err, ETIMEDOUT);
  }

  std::string dir_;
  std::string path_;
  int fd_ = -1;
  const std::string record_ = std::string(4000, 'r');
};

TEST_F(LoggerSocket, ARecordArrivesAsOneDatagram) {
  Bind();
  int err = 0;
  const std::string big(8192, 'x');
  EXPECT_EQ(SendDatagram(path_.c_str(), "<85>one", 100, &err), Delivery::Delivered);
  EXPECT_EQ(SendDatagram(path_.c_str(), big, 100, &err), Delivery::Delivered);
  EXPECT_EQ(Receive(), "<85>one");
  EXPECT_EQ(Receive(), big);
  EXPECT_EQ(Receive(), "(nothing)");
}

TEST_F(LoggerSocket, NothingAtThePathMeansNoLogger) {
  int err = 0;
  EXPECT_EQ(SendDatagram(path_.c_str(), "x", 100, &err), Delivery::NoLogger);
}

TEST_F(LoggerSocket, ASocketNobodyReadsRefusesTheRecord) {
  Bind();
  close(fd_);
  // Keeps TearDown from closing the same descriptor number twice.
  fd_ = -1;  // the socket file stays, without a reader
  int err = 0;
  EXPECT_EQ(SendDatagram(path_.c_str(), "x", 100, &err), Delivery::Lost);
  EXPECT_EQ(err, ECONNREFUSED);
}

TEST_F(LoggerSocket, AFullQueueIsWaitedForOnlyBriefly) {
  Bind();
  Fill();
  int err = 0;
  const std::string& record = record_;
  timespec before{}, after{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  EXPECT_EQ(SendDatagram(path_.c_str(), record, 50, &err), Delivery::Lost);
  clock_gettime(CLOCK_MONOTONIC, &after);
  const double waited = static_cast<double>(after.tv_sec - before.tv_sec) +
                        static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e9;
  // Below the 50 ms asked for, because the deadline is reckoned in whole milliseconds and the
  // measured wait can come out slightly shorter.
  EXPECT_GE(waited, 0.04);
  EXPECT_LT(waited, 5.0);  // bounded, not a timing target
  // Room made by the reader ends the wait.
  EXPECT_NE(Receive(), "(nothing)");
  EXPECT_EQ(SendDatagram(path_.c_str(), record, 1000, &err), Delivery::Delivered);
}

// Without a time limit, a record waits until the logger makes room; a signal
// handled during the wait, let through by the wait's mask alone, cancels it.
TEST_F(LoggerSocket, AnUnlimitedWaitEndsWithRoomOrWithAHandledSignal) {
  Bind();
  Fill();
  int err = 0;
  std::thread reader([this] {
    usleep(200 * 1000);
    Receive();
  });
  EXPECT_EQ(SendDatagram(path_.c_str(), "<85>late", WAIT_FOREVER, &err), Delivery::Delivered);
  reader.join();
  // The queue must be full again, or the next record would be sent without waiting.
  Fill();

  struct sigaction handler {}, old{};
  // An empty handler is enough to interrupt ppoll; the default action of SIGUSR1 would end the
  // test process.
  handler.sa_handler = [](int) {};
  sigaction(SIGUSR1, &handler, &old);
  sigset_t usr1, saved;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // Blocked outside the wait, a signal that comes early stays pending until ppoll installs
  // waitMask, so it cannot be used up before the wait begins.
  pthread_sigmask(SIG_BLOCK, &usr1, &saved);
  sigset_t waitMask = saved;
  sigdelset(&waitMask, SIGUSR1);
  const pthread_t waiter = pthread_self();
  std::thread signaller([waiter] {
    usleep(200 * 1000);
    pthread_kill(waiter, SIGUSR1);
  });
  EXPECT_EQ(SendDatagram(path_.c_str(), "<85>cancelled", WAIT_FOREVER, &err, &waitMask),
            Delivery::Cancelled);
  signaller.join();
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  sigaction(SIGUSR1, &old, nullptr);
  // Empties the whole queue, as a record sent by mistake would sit behind the filler.
  std::string got;
  while ((got = Receive()) != "(nothing)") EXPECT_NE(got, "<85>cancelled");
}

}  // namespace
}  // namespace audit
