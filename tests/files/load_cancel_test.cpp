// SPDX-License-Identifier: MIT
// A load stops when it is cancelled, whatever the read waits for: a FIFO
// that no writer opened, or a writer that sent some bytes and stalls. The
// load must come back as cancelled while the writer still holds the FIFO
// open, so it cannot have ended by reaching the end of the data.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "files/open_command.h"
#include "test_support.h"

namespace qelp {
namespace {

// Opens the FIFO for writing (without waiting for a reader), sends `bytes`
// and keeps it open until the object goes.
class StalledWriter {
 public:
  StalledWriter(const std::string& path, size_t bytes) {
    // A reader end of our own (that never reads) lets the open succeed at once.
    keeper_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const std::vector<char> data(bytes, 0);
    ok_ = keeper_ >= 0 && fd_ >= 0 &&
          write(fd_, data.data(), data.size()) == static_cast<ssize_t>(bytes);
  }
  ~StalledWriter() {
    if (fd_ >= 0) close(fd_);
    if (keeper_ >= 0) close(keeper_);
  }
  bool ok() const { return ok_; }
  // True once every byte sent has been read: the load waits for more.
  bool drained() const {
    int pending = -1;
    return ioctl(fd_, FIONREAD, &pending) == 0 && pending == 0;
  }

 private:
  int keeper_ = -1;
  int fd_ = -1;
  bool ok_ = false;
};

// Spins (yielding) until `ready` holds; false after 5 s.
bool awaitState(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

struct CancelCase {
  const char* name;
  bool writer;     // a writer that sent 1000 bytes and stalls, or one that opens and never writes
  bool byContent;  // Import's rule, or the seed's Open by name
  const char* file;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class LoadCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(LoadCancel, ReturnsAsCancelledWhileTheFifoStaysOpen) {
  const CancelCase& c = GetParam();
  test::TempDir dir;
  const std::string path = dir / c.file;
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::optional<StalledWriter> writer;
  if (c.writer) {
    writer.emplace(path, 1000);
    ASSERT_TRUE(writer->ok());
  }
  AppState app;
  test::setUpRun(app);
  test::publish(app, {0.5f});
  CancelToken cancel;
  LoadRequest request = c.byContent ? contentLoadRequest(app, path, false)
                                    : loadRequest(app, path, false, false);
  request.control.cancel = &cancel;
  auto load = std::async(std::launch::async, [&request] { return loadAndNormalize(request); });
  // Seen from outside: the load has read what was sent, or has the FIFO open
  // (a writer's non-blocking open succeeds only once a reader has it). It
  // waits for bytes that do not come.
  int silent = -1;
  if (writer) {
    ASSERT_TRUE(awaitState([&] { return writer->drained(); }));
  } else {
    ASSERT_TRUE(awaitState([&] {
      silent = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return silent >= 0;
    }));
  }
  cancel.cancel();
  ASSERT_EQ(load.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "the load did not stop";
  PreparedLoad prepared = load.get();
  EXPECT_TRUE(prepared.cancelled);
  EXPECT_FALSE(prepared.load.block.has_value());
  EXPECT_TRUE(prepared.load.alert.empty());
  test::AlertRecorder alerts;
  const OpenOutcome outcome = publishLoad(app, std::move(prepared));
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_FALSE(outcome.loaded);
  EXPECT_TRUE(alerts.alerts.empty());
  EXPECT_EQ(test::publishedSamples(app), std::vector<float>{0.5f});
  if (silent >= 0) close(silent);
}

INSTANTIATE_TEST_SUITE_P(
    Fifos, LoadCancel,
    ::testing::Values(CancelCase{"StalledWriterByContent", true, true, "f.wav"},
                      CancelCase{"SilentWriterByContent", false, true, "f.wav"},
                      CancelCase{"StalledWriterRaw", true, false, "f.raw"},
                      CancelCase{"StalledWriterAudioName", true, false, "f.caf"},
                      CancelCase{"SilentWriterRaw", false, false, "f.raw"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelp
