// SPDX-License-Identifier: MIT
// Inputs that are not regular files: pipes, FIFOs and character devices are
// read once, to their end, into memory no larger than the bound; the open
// path is opened once, so a FIFO named as a CAF file does not hang.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <thread>

#include "files/audio_file_reader.h"
#include "files/audio_file_writer.h"
#include "files/memory_bound.h"
#include "files/raw_reader.h"
#include "sound_fixtures.h"
#include "test_support.h"

namespace qelp {
namespace {

using test::bitsOf;

// Writes `bytes` into the FIFO at `path` from a thread: the open for writing
// waits for the reader's open.
class FifoWriter {
 public:
  FifoWriter(const std::string& path, std::vector<uint8_t> bytes)
      : bytes_(std::move(bytes)), thread_([this, path] {
          const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
          if (fd < 0) return;
          for (size_t at = 0; at < bytes_.size();) {
            const ssize_t n = write(fd, bytes_.data() + at, bytes_.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
          }
          close(fd);
        }) {}
  ~FifoWriter() { thread_.join(); }

 private:
  std::vector<uint8_t> bytes_;
  std::thread thread_;
};

// Lowers the memory bound for one test.
class MemoryBound {
 public:
  explicit MemoryBound(uint64_t bytes) { setLoadMemoryBoundForTests(bytes); }
  ~MemoryBound() { setLoadMemoryBoundForTests(std::nullopt); }
};

std::vector<uint8_t> bytesOf(const std::vector<float>& samples) {
  std::vector<uint8_t> bytes(samples.size() * sizeof(float));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

void expectLoadedWithSpare(const FileLoad& load, const std::vector<float>& want, bool swap) {
  ASSERT_TRUE(load.block.has_value()) << load.reason;
  ASSERT_EQ(load.block->size(), static_cast<int64_t>(want.size()));
  const float* got = load.block->data();
  for (size_t i = 0; i < want.size(); ++i) {
    const float x = swap ? CASwapFloat32BigToHost(want[i]) : want[i];
    ASSERT_EQ(bitsOf(got[i]), bitsOf(stripeNaN(x))) << "sample " << i;
  }
  for (int64_t i = 0; i < kLoadSpareSamples; ++i) {
    ASSERT_EQ(bitsOf(got[want.size() + static_cast<size_t>(i)]), 0u) << "spare " << i;
  }
}

// Large enough for the buffer to grow twice; three trailing bytes that the
// spare zeros must not show.
TEST(StreamInput, RawFifoIsReadToItsEndEitherByteOrder) {
  const std::vector<float> samples = test::varietyOfSamples((size_t{3} << 20) / 4 + 5, 3);
  for (const bool swap : {false, true}) {
    test::TempDir dir;
    const std::string path = dir / "take.raw";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::vector<uint8_t> bytes = bytesOf(samples);
    for (const uint8_t b : {0xff, 0xff, 0xff}) bytes.push_back(b);
    FifoWriter writer(path, bytes);
    test::LogCapture log;
    const FileLoad load = readRawFile(path.c_str(), swap);
    expectLoadedWithSpare(load, samples, swap);
    EXPECT_EQ(load.warning, "the last 3 bytes are not a whole 4-byte sample and were ignored");
    EXPECT_TRUE(log.contains("warning: the last 3 bytes")) << log.text();
  }
}

// The label is the first line of the bytes read, before any swapping.
TEST(StreamInput, PipeGivesItsLabelAndSamples) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string text = "take 7\nabcdefghijklmnopq";  // 24 bytes
  std::thread writer([&] {
    EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(ends[1]);
  });
  const FileLoad load = readRawFile(("/proc/self/fd/" + std::to_string(ends[0])).c_str(), true);
  writer.join();
  close(ends[0]);
  EXPECT_EQ(load.status, "take 7\n");
  ASSERT_TRUE(load.block.has_value());
  EXPECT_EQ(load.block->size(), 6);
  EXPECT_TRUE(load.warning.empty());
}

TEST(StreamInput, FifoNamedAsCafLoadsWithoutASecondOpen) {
  test::TempDir dir;
  const std::vector<float> samples = test::varietyOfSamples(5000, 4);
  for (const char* name : {"x.caf", "x.aif"}) {
    const std::string made = dir / (std::string("made-") + name);
    ASSERT_TRUE(saveAsAudioFile(made, samples, test::kRate).ok());
    const std::string path = dir / name;
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    FifoWriter writer(path, test::readBytes(made));
    AppState app;
    test::setUpRun(app);
    test::AlertRecorder alerts;
    const FileLoad load = readSoundFile(app, path);
    expectLoadedWithSpare(load, samples, false);
    EXPECT_EQ(load.rate, 48000.0);
    EXPECT_TRUE(alerts.alerts.empty());
  }
}

// A zero device never ends: the read stops at the bound.
TEST(StreamInput, EndlessDeviceEndsWithNotEnoughMemory) {
  test::TempDir dir;
  const MemoryBound bound(size_t{8} << 20);
  for (const char* name : {"z", "z.caf"}) {
    const std::string path = dir / name;
    if (mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) {
      GTEST_SKIP() << "cannot make a device node here";
    }
    AppState app;
    test::setUpRun(app);
    test::AlertRecorder alerts;
    const FileLoad load = std::string(name) == "z" ? readRawFile(path.c_str(), false)
                                                   : readSoundFile(app, path);
    EXPECT_FALSE(load.block.has_value()) << name;
    EXPECT_EQ(load.reason, "not enough memory for 2097152 samples") << name;
  }
}

TEST(StreamInput, RegularFilesAreHeldToTheBoundToo) {
  test::TempDir dir;
  const std::string raw = dir / "big.raw";
  test::writeFloats(raw, std::vector<float>(1 << 18, 0.5f));  // 1 MiB
  // 10^10 samples declared and present (as holes): 40 GB.
  const std::string caf = dir / "huge.caf";
  ASSERT_TRUE(saveAsAudioFile(caf, std::vector<float>(16, 0.5f), test::kRate).ok());
  std::vector<uint8_t> bytes = test::readBytes(caf);
  const size_t data = test::chunkAt(bytes, "data");
  const uint64_t audio = uint64_t{10000000000} * 4;
  for (int i = 0; i < 8; ++i) bytes[data + 4 + i] = static_cast<uint8_t>((audio + 4) >> (56 - 8 * i));
  test::writeBytes(caf, bytes);
  ASSERT_EQ(truncate(caf.c_str(), static_cast<off_t>(data + 16 + audio)), 0);

  const MemoryBound bound(size_t{1} << 19);
  EXPECT_EQ(readRawFile(raw.c_str(), false).reason, "not enough memory for 262144 samples");
  AppState app;
  test::setUpRun(app);
  test::AlertRecorder alerts;
  const FileLoad load = readSoundFile(app, caf);
  EXPECT_EQ(load.reason, "not enough memory for 10000000000 samples");
  EXPECT_EQ(load.alert, "Not enough memory for this operation.");
  EXPECT_TRUE(alerts.alerts.empty());  // raised by whoever publishes
}

}  // namespace
}  // namespace qelp
