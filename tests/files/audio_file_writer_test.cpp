// SPDX-License-Identifier: MIT
// The audio file writer: the description it fills, the bytes and frame counts
// of the files, what the peers read from them, and failures that say why and
// never leave a damaged file in place of a good one; devices and FIFOs as
// targets.

#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cmath>
#include <csignal>

#include "fifo_reader.h"
#include "peak_time.h"
#include "files/audio_file_reader.h"
#include "files/audio_file_writer.h"
#include "files/sound_file_description.h"
#include "sound_fixtures.h"
#include "test_support.h"

namespace qelp {
namespace {

using test::bitsOf;

// One extension and what setFormat must make of it. The flags are the whole expected value,
// compared for equality, so a stray extra bit fails the test as surely as a missing one.
struct FormatCase {
  const char* extension;
  uint32_t fileType;
  uint32_t flags;
};

class SetFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SetFormat, FillsTheDescription) {
  const FormatCase& c = GetParam();
  // Left uninitialised on purpose of the checks below: a field that setFormat forgot to write
  // would hold an indeterminate value, not a convenient zero.
  AudioStreamBasicDescription d;
  uint32_t fileType = 0;
  setFormat(d, fileType, c.extension, 44100.0);
  EXPECT_EQ(fileType, c.fileType);
  EXPECT_EQ(d.mSampleRate, 44100.0);
  EXPECT_EQ(d.mFormatID, kAudioFormatLinearPCM);
  EXPECT_EQ(d.mFormatFlags, c.flags);
  // One mono frame is a single 32-bit float, so 4 bytes. Linear PCM puts one frame in a packet,
  // which makes the packet size equal to the frame size.
  EXPECT_EQ(d.mBytesPerPacket, 4u);
  EXPECT_EQ(d.mFramesPerPacket, 1u);
  EXPECT_EQ(d.mBytesPerFrame, 4u);
  EXPECT_EQ(d.mChannelsPerFrame, 1u);
  EXPECT_EQ(d.mBitsPerChannel, 32u);
  EXPECT_EQ(d.mReserved, 0u);
}

// As Core Audio flag bits, 41 is 32 + 8 + 1: non-interleaved, packed, float. 11 is 8 + 2 + 1:
// packed, big-endian, float. The extension serves as the test name, and "caf" and "CAF" stay
// distinct because names are case-sensitive.
INSTANTIATE_TEST_SUITE_P(Extensions, SetFormat,
                         ::testing::Values(FormatCase{"caf", kAudioFileCAFType, 41},
                                           FormatCase{"CAF", kAudioFileCAFType, 41},
                                           FormatCase{"aif", kAudioFileAIFCType, 11},
                                           FormatCase{"AIF", kAudioFileAIFCType, 11}),
                         [](const auto& info) { return std::string(info.param.extension); });

// Only the all-lower and all-upper spellings are listed as known above. Mixed case counts as
// unknown, and the caller's file type must come through untouched, here 1234.
TEST(SetFormatOther, UnknownExtensionLeavesFileType) {
  AudioStreamBasicDescription d;
  uint32_t fileType = 1234;
  setFormat(d, fileType, "Caf", 48000.0);
  EXPECT_EQ(fileType, 1234u);
}

// Chunk payloads of a CAF file (64-bit sizes after an 8-byte file header).
std::string cafChunk(const std::vector<uint8_t>& file, const char* type) {
  // Walks the chunks in order and returns the first payload of the wanted type. A missing chunk,
  // an empty one and a damaged size all give "", so callers compare against expected content.
  size_t at = 8;
  while (at + 12 <= file.size()) {
    uint64_t size = 0;
    // The size is big-endian whatever the byte order of the samples, so each byte is shifted in
    // from the top.
    for (int i = 0; i < 8; ++i) size = (size << 8) | file[at + 4 + i];
    // Compares by subtraction because at + 12 + size could wrap for a huge 64-bit size. The loop
    // condition guarantees at least 12 bytes remain, so the subtraction itself cannot go below
    // zero.
    if (size > file.size() - at - 12) return "";
    if (std::string(file.begin() + at, file.begin() + at + 4) == type) {
      return std::string(file.begin() + at + 12, file.begin() + at + 12 + size);
    }
    // CAF chunks follow each other without padding, unlike those of AIFF below.
    at += 12 + size;
  }
  return "";
}

// Chunk payloads of an AIFF file (32-bit sizes, even padding, after FORM).
std::string aiffChunk(const std::vector<uint8_t>& file, const char* type) {
  // The first chunk comes after "FORM", a 4-byte size and the 4-byte form type, 12 bytes in all.
  size_t at = 12;
  while (at + 8 <= file.size()) {
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size = (size << 8) | file[at + 4 + i];
    if (size > file.size() - at - 8) return "";
    if (std::string(file.begin() + at, file.begin() + at + 4) == type) {
      return std::string(file.begin() + at + 8, file.begin() + at + 8 + size);
    }
    // The pad byte is not counted in the size. A chunk of 5 bytes advances by 8 + 5 + 1 = 14, one
    // of 22 bytes by 30; without the extra byte every later header would be read one byte off.
    at += 8 + size + (size & 1);
  }
  return "";
}

// googletest builds a new fixture for each test, so files and alerts of one test are not seen by
// the next. The parameterised suites below derive from it to get the same directory and recorder.
class AudioFileWriter : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::AlertRecorder alerts;
};

TEST_F(AudioFileWriter, CafHoldsLittleEndianFloats) {
  const std::string path = dir / "one.caf";
  ASSERT_TRUE(saveAsAudioFile(path, std::vector<float>{1.0f, -2.0f}, 48000.0).ok());
  const std::vector<uint8_t> file = test::readBytes(path);
  ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "caff");
  // 1.0f is 0x3f800000 and -2.0f is 0xc0000000, stored lowest byte first. The expected string is
  // given its length, 4 + 2 * 4 = 12, since its zero bytes would otherwise end it at once.
  const std::string data = cafChunk(file, "data");
  // The data chunk starts with a 4-byte edit count.
  EXPECT_EQ(data, std::string("\0\0\0\0\x00\x00\x80\x3f\x00\x00\x00\xc0", 12));
  // Two floats take 8 bytes, so size minus 8 is where the samples start, provided the data chunk
  // is the last one. Anything written after it would fail this check too.
  EXPECT_EQ(file.size() - 8, 4096u) << "data expected at byte 4096";
  const auto d = describeSoundFile(path);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->format.mFormatFlags, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked);
}

TEST_F(AudioFileWriter, AiffCHoldsBigEndianFloatsAndLeavesTheCopyAlone) {
  const std::string path = dir / "one.AIF";
  const std::vector<float> samples = {1.0f, 0.5f};
  ASSERT_TRUE(saveAsAudioFile(path, samples, 48000.0).ok());
  // The file needs swapped bytes; the caller's samples must not be swapped in place to get them.
  EXPECT_EQ(samples, (std::vector<float>{1.0f, 0.5f}));
  const std::vector<uint8_t> file = test::readBytes(path);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "AIFC");
  const std::string comm = aiffChunk(file, "COMM");
  // Channels (2), frame count (4), bits (2) and the 80-bit rate (10) fill 18 bytes, then comes the
  // 4-byte compression type. The length is asserted first because substr throws when it starts
  // past the end.
  ASSERT_GE(comm.size(), 22u);
  EXPECT_EQ(comm.substr(18, 4), "FL32");
  EXPECT_FALSE(aiffChunk(file, "PEAK").empty());
  // SSND: offset and block size, then the samples.
  EXPECT_EQ(aiffChunk(file, "SSND"),
            std::string("\0\0\0\0\0\0\0\0\x3f\x80\x00\x00\x3f\x00\x00\x00", 16));
}

// libsndfile writes whole-number rates; the writer stores the rest itself,
// and the rate read back is the run's rate to the last bit.
TEST_F(AudioFileWriter, RatesWithAFractionAreStoredExactly) {
  const std::vector<float> samples = {0.25f, -0.5f, 0.75f};
  for (const char* name : {"r.caf", "r.aif"}) {
    // The rates include one below 2 and one just under the largest 32-bit signed integer, with
    // 96000.0 as the plain whole-number case. Each is exactly representable as a double, so the
    // comparison below can be strict.
    for (const double rate : {44100.5, 48000.25, 1.5, 2147483646.75, 96000.0}) {
      const std::string path = dir / name;
      ASSERT_TRUE(saveAsAudioFile(path, samples, rate).ok()) << name << " " << rate;
      AppState app;
      // The run takes its rate from the file here, so load.rate shows what was stored and not a
      // rate set beforehand.
      const FileLoad load = readSoundFile(app, path, RunRate::FromFile);
      ASSERT_TRUE(load.block.has_value()) << name << " " << rate << ": " << load.reason;
      EXPECT_EQ(load.rate, rate) << name;
      EXPECT_EQ(std::vector<float>(load.block->samples().begin(), load.block->samples().end()),
                samples)
          << name << " " << rate;
    }
  }
}

TEST_F(AudioFileWriter, EveryLengthGivesExactlyThatManyFramesAndValues) {
  std::vector<size_t> lengths;
  for (size_t n = 1; n <= 12; ++n) lengths.push_back(n);
  // 262144 + 3 samples: the extra 3 leave a short remainder after any power-of-two block up to
  // that size.
  lengths.push_back((size_t{1} << 18) + 3);  // more than one write call
  AppState app;
  test::setUpRun(app, 96000.0);
  for (const char* extension : {"caf", "aif"}) {
    for (const size_t n : lengths) {
      const std::vector<float> samples = test::varietyOfSamples(n, static_cast<uint32_t>(n));
      // The name is reused for every length, so each save after the first replaces the file of the
      // length before.
      const std::string path = dir / (std::string("n.") + extension);
      ASSERT_TRUE(saveAsAudioFile(path, samples, 96000.0).ok());
      SF_INFO info{};
      SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
      ASSERT_NE(f, nullptr);
      // sf_open has already filled info, so the handle can be closed before the checks and is not
      // leaked if one fails.
      sf_close(f);
      EXPECT_EQ(info.frames, static_cast<sf_count_t>(n)) << extension << " " << n;
      EXPECT_EQ(info.channels, 1);
      EXPECT_EQ(info.samplerate, 96000);
      ASSERT_STREQ(openSoundFile(app, path), "OK") << extension << " " << n;
      const std::vector<float> loaded = test::publishedSamples(app);
      ASSERT_EQ(loaded.size(), n);
      // Bits are compared, not values: as floats, a NaN would differ from itself and -0.0 would
      // pass for 0.0.
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(bitsOf(loaded[i]), bitsOf(samples[i]));
    }
  }
}

// What an outside program should report for one container. The codec also picks the test name, and
// the tolerance applies to sox alone, since ffmpeg must return the exact bits.
struct PeerReadCase {
  const char* fileName;
  const char* codec;
  float soxTolerance;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from AudioFileWriter.
class PeersRead : public AudioFileWriter, public ::testing::WithParamInterface<PeerReadCase> {};

TEST_P(PeersRead, FfmpegSeesMonoFloatAndExactSamples) {
  QELP_REQUIRE_PROGRAM("ffprobe");
  QELP_REQUIRE_PROGRAM("ffmpeg");
  const std::string path = dir / GetParam().fileName;
  const std::vector<float> samples = test::varietyOfSamples(3001, 4);
  ASSERT_TRUE(saveAsAudioFile(path, samples, 44100.0).ok());
  EXPECT_EQ(test::ffprobeField(path, "codec_name"), GetParam().codec);
  EXPECT_EQ(test::ffprobeField(path, "sample_rate"), "44100");
  EXPECT_EQ(test::ffprobeField(path, "channels"), "1");
  // The duration is counted in time base units, which for this audio are single samples, so it
  // must equal the frame count.
  EXPECT_EQ(test::ffprobeField(path, "duration_ts"), "3001");
  const std::vector<float> decoded = test::ffmpegSamples(path);
  ASSERT_EQ(decoded.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    ASSERT_EQ(bitsOf(decoded[i]), bitsOf(samples[i])) << i;
}

TEST_P(PeersRead, SoxSeesMonoFloatAndCloseSamples) {
  QELP_REQUIRE_PROGRAM("soxi");
  QELP_REQUIRE_PROGRAM("sox");
  const std::string path = dir / GetParam().fileName;
  std::vector<float> samples(2000);
  // A sine stays within -1 to 1, so a reader that goes through integers can only round it and not
  // clip it. 2000 steps of 0.01 cover about three periods.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(0.01f * static_cast<float>(i));
  ASSERT_TRUE(saveAsAudioFile(path, samples, 44100.0).ok());
  EXPECT_EQ(test::soxiField(path, "Channels"), "1");
  EXPECT_EQ(test::soxiField(path, "Sample Rate"), "44100");
  EXPECT_EQ(test::soxiField(path, "Sample Encoding"), "32-bit Floating Point PCM");
  // soxi puts a time such as "00:00:00.05" and a space first, 11 + 1 characters, so the sample
  // count is expected at position 12. 2000 / 44100 is 0.045 seconds.
  EXPECT_EQ(test::soxiField(path, "Duration").find("= 2000 samples"), 12u)
      << test::soxiField(path, "Duration");
  const std::vector<float> decoded = test::soxSamples(path);
  ASSERT_EQ(decoded.size(), samples.size());
  // For CAF this is 2^-14, about 0.00006, or two steps of a 16-bit sample. For AIFF-C it is 1e-6.
  const float tolerance = GetParam().soxTolerance;
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(decoded[i], samples[i], tolerance) << i;
}

INSTANTIATE_TEST_SUITE_P(Containers, PeersRead,
                         // sox reads AIFF-C floats through 32-bit integers,
                         // but CAF through libsndfile at 16-bit precision
                         // (the same for files that ffmpeg writes).
                         ::testing::Values(PeerReadCase{"peer.caf", "pcm_f32le", 0x1p-14f},
                                           PeerReadCase{"peer.aif", "pcm_f32be", 1e-6f}),
                         [](const auto& info) {
                           // The file name would not do as a test name, because googletest does
                           // not allow the dot in it.
                           return std::string(info.param.codec) == "pcm_f32le" ? "Caf" : "AiffC";
                         });

TEST_F(AudioFileWriter, SavingOverAFileReplacesItAndKeepsItsPermissions) {
  const std::string path = dir / "over.caf";
  ASSERT_TRUE(saveAsAudioFile(path, std::vector<float>(5000, 0.5f), 48000.0).ok());
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(saveAsAudioFile(path, std::vector<float>{0.25f, -0.25f}, 48000.0).ok());
  const auto d = describeSoundFile(path);
  ASSERT_TRUE(d.has_value());
  // A packet holds one frame, so the count is that of the second save, not the 5000 of the first.
  EXPECT_EQ(d->packetCount, 2u);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Being the only entry also proves that no temporary file stayed next to it.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"over.caf"});
}

TEST_F(AudioFileWriter, SavingThroughALinkReplacesTheFileItPointsTo) {
  const std::string target = dir / "real.aif";
  const std::string link = dir / "link.aif";
  ASSERT_TRUE(saveAsAudioFile(target, std::vector<float>(10, 0.5f), 48000.0).ok());
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(saveAsAudioFile(link, std::vector<float>(3, 0.5f), 48000.0).ok());
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and could not tell whether the link had
  // been replaced by a regular file.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(describeSoundFile(target)->packetCount, 3u);
}

// Devices and FIFOs take the file as a stream and stay what they are; the
// nodes are made here, never the machine's own.
bool isCharDevice(const std::string& path, dev_t device) {
  // lstat keeps a symlink to a device from passing as the device, and st_rdev is the device the
  // node stands for, not the one holding it.
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}

TEST_F(AudioFileWriter, AFifoReceivesExactlyTheFileARegularSaveHolds) {
  const std::vector<float> samples = test::varietyOfSamples(3000, 9);
  for (const char* extension : {"caf", "aif"}) {
    const std::string regular = dir / (std::string("regular.") + extension);
    const std::string fifo = dir / (std::string("stream.") + extension);
    ASSERT_TRUE(saveAsAudioFile(regular, samples, 48000.0).ok());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The reader has to exist before the save, as opening a FIFO for writing normally waits until
    // someone reads.
    test::FifoReader reader(fifo);
    ASSERT_TRUE(reader.ok());
    const OpResult result = saveAsAudioFile(fifo, samples, 48000.0);
    // The reader is finished before the result is asserted, so a failed save does not leave it
    // running.
    const std::string received = reader.finish();
    ASSERT_TRUE(result.ok()) << result.error;
    const std::vector<uint8_t> want = test::readBytes(regular);
    // The PEAK chunk carries a time stamp, and the two saves may fall in different seconds, so the
    // times are taken out of both sides.
    EXPECT_EQ(test::withoutPeakTime(received),
              test::withoutPeakTime(std::string(want.begin(), want.end())))
        << extension;
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << extension;
    // Both names go away each round, so whatever the final check finds in the directory was left
    // by the writer.
    unlink(regular.c_str());
    unlink(fifo.c_str());
  }
  EXPECT_TRUE(dir.entries().empty()) << "a temporary file was left behind";
}

TEST_F(AudioFileWriter, ANullDeviceTakesTheFileAndStaysADevice) {
  const std::string node = dir / "null.caf";
  // Device 1, 3 is the null device on Linux. Making a node needs privileges, so an ordinary user's
  // run skips the test.
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "no mknod here";
  EXPECT_TRUE(saveAsAudioFile(node, std::vector<float>(1000, 0.5f), 48000.0).ok());
  EXPECT_TRUE(isCharDevice(node, makedev(1, 3)));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"null.caf"});
}

TEST_F(AudioFileWriter, AFullDeviceIsAFailureThatSaysWhy) {
  const std::string node = dir / "full";
  // Device 1, 7 is the Linux full device, on which every write fails with ENOSPC.
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "no mknod here";
  const std::string link = dir / "full.aif";
  // The node has no extension, so the format must come from the name the caller gave, not from the
  // file the link leads to. The relative target resolves in the link's own directory.
  ASSERT_EQ(symlink("full", link.c_str()), 0);
  const OpResult result = saveAsAudioFile(link, std::vector<float>(1000, 0.5f), 48000.0);
  EXPECT_EQ(result.error, "File writing error: (No space left on device)");
  EXPECT_TRUE(isCharDevice(node, makedev(1, 7)));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"full", "full.aif"}));
}

TEST_F(AudioFileWriter, SavingOverAnotherUsersFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file away";
  const std::string path = dir / "theirs.caf";
  ASSERT_TRUE(saveAsAudioFile(path, std::vector<float>(10, 0.5f), 48000.0).ok());
  // The numeric ids need no matching accounts. A replacement made by the superuser would belong to
  // root unless the writer carried over the owner and group.
  ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(saveAsAudioFile(path, std::vector<float>(3, 0.5f), 48000.0).ok());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(describeSoundFile(path)->packetCount, 3u);
}

// The location is a function because the case table is built before any test has its temporary
// directory. It may also create what stands in the way of the save.
struct FailedCreateCase {
  const char* name;
  std::string (*location)(const test::TempDir&);
  const char* error;
};

class FailedCreate : public AudioFileWriter,
                     public ::testing::WithParamInterface<FailedCreateCase> {};

// A file that cannot be made is the system's refusal, not a format problem:
// its words stand without "Format error: ".
TEST_P(FailedCreate, SaysTheSystemsReasonAlone) {
  const std::string path = GetParam().location(dir);
  const OpResult result = saveAsAudioFile(path, std::vector<float>(10, 0.1f), 48000.0);
  EXPECT_EQ(result.error, GetParam().error);
  // The failure is reported through the result alone; the save raises no alert of its own.
  EXPECT_TRUE(alerts.alerts.empty());
  // Some cases put entries of their own in the directory, so it need not be empty. Only names
  // starting with a dot count as leftovers.
  for (const std::string& name : dir.entries()) EXPECT_NE(name[0], '.') << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(
    Locations, FailedCreate,
    ::testing::Values(FailedCreateCase{"MissingDirectory",
                                       [](const test::TempDir& d) {
                                         return d / "no/such/dir/x.caf";
                                       },
                                       "No such file or directory"},
                      FailedCreateCase{"UnderARegularFile",
                                       [](const test::TempDir& d) {
                                         // A regular file in the middle of a path makes the system
                                         // answer ENOTDIR, not ENOENT.
                                         test::writeText(d / "plain", "x");
                                         return d / "plain/x.aif";
                                       },
                                       "Not a directory"},
                      FailedCreateCase{"TargetIsADirectory",
                                       [](const test::TempDir& d) {
                                         // The directory carries a valid extension, so the save
                                         // gets past the format choice and fails on the target
                                         // itself.
                                         mkdir((d / "sub.caf").c_str(), 0755);
                                         return d / "sub.caf";
                                       },
                                       "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioFileWriter, DirectoryWithoutWritePermissionSaysSoAndKeepsItsFile) {
  const std::string locked = dir / "locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  const std::string existing = locked + "/keep.caf";
  ASSERT_TRUE(saveAsAudioFile(existing, std::vector<float>(100, 0.5f), 48000.0).ok());
  const std::vector<uint8_t> before = test::readBytes(existing);
  // The file keeps its own write permission; only its directory is closed. Replacing a file needs
  // a new entry there, so the save must be refused all the same.
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  // The superuser may write anywhere on a normal file system; sysfs refuses
  // new files even to it (in a chroot /sys may be a plain directory).
  const std::string path = access(locked.c_str(), W_OK) != 0 ? existing : "/sys/qelp-save.caf";
  struct statfs sys {};
  // The file system type is checked because a plain directory at /sys would let the superuser
  // create the file, and the expected refusal would not come.
  const bool sysIsSysfs = statfs("/sys", &sys) == 0 && sys.f_type == SYSFS_MAGIC;
  if (path != existing && !sysIsSysfs) GTEST_SKIP() << "no unwritable directory";
  const OpResult result = saveAsAudioFile(path, std::vector<float>(10, 0.1f), 48000.0);
  EXPECT_EQ(result.error, "Permission denied");
  EXPECT_EQ(test::readBytes(existing), before);
}

// A write that fails halfway (here the file size limit, as a full disk would)
// leaves the old file as it was and no temporary file behind.
TEST_F(AudioFileWriter, FailedWriteKeepsTheExistingFile) {
  const std::string path = dir / "keep.aif";
  ASSERT_TRUE(saveAsAudioFile(path, std::vector<float>(100, 0.5f), 48000.0).ok());
  const std::vector<uint8_t> before = test::readBytes(path);

  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ would end the process by default. Ignored, it lets the write past the limit return an
  // error that the writer can report.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // 65536 bytes against 2^20 samples of 4 bytes, 4 MiB, so the limit is hit well into the data.
  // Only the soft limit is lowered, which may be raised again without privileges.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const OpResult result = saveAsAudioFile(path, std::vector<float>(1 << 20, 0.25f), 48000.0);
  // The limit and the handler apply to the whole process, so both are restored before any check
  // can fail or other code writes a file.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previousHandler);

  // Only the frame of the message is fixed; the reason in the parentheses is left to the system.
  EXPECT_EQ(result.error.rfind("File writing error: (", 0), 0u) << result.error;
  EXPECT_EQ(result.error.back(), ')');
  EXPECT_EQ(test::readBytes(path), before);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.aif"});
}

TEST_F(AudioFileWriter, UnknownExtensionIsRefusedAndNothingWritten) {
  const OpResult result = saveAsAudioFile(dir / "take.wav", std::vector<float>(10, 0.1f), 48000.0);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error.rfind("Format error: (", 0), 0u) << result.error;
  // The message has to name the refused extension in quotes, so the user sees what was not
  // understood.
  EXPECT_NE(result.error.find("\"wav\""), std::string::npos) << result.error;
  EXPECT_TRUE(dir.entries().empty());
}

TEST_F(AudioFileWriter, LogsPathLengthAndClampedSize) {
  const std::string path = dir / "log.caf";
  // The capture must be in place before the save whose lines it collects.
  test::LogCapture log;
  ASSERT_TRUE(saveAsAudioFile(path, std::vector<float>(3, 0.1f), 48000.0).ok());
  // Both figures are 3 samples * 4 bytes = 12, the sample data without the file's headers. The
  // exact comparison also fixes the order of the lines and the empty one before the size.
  EXPECT_EQ(log.text(),
            path + "\nfile://" + path + "\ndata length = 12 bytes\ncaf\n\nSize in bytes = 12");
}

}  // namespace
}  // namespace qelp
