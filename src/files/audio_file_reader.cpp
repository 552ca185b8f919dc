#include "files/audio_file_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>

#include "core/alerts.h"
#include "core/huge_pages.h"
#include "core/log.h"
#include "core/op_result.h"
#include "files/file_url.h"
#include "files/raw_reader.h"
#include "files/sample_kernels.h"
#include "files/sound_file_description.h"

namespace qelp {
namespace {

struct SndFileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

// The message area holds 512 characters with the terminating zero.
constexpr size_t kMessageLimit = 511;

// Frames per read call: keeps each call's counts small whatever the file size.
constexpr sf_count_t kReadFrames = sf_count_t{1} << 18;

FileLoad refuse(const std::string& path) {
  logf("\nFILE NOT READABLE\n");
  PostError(refusalMessage(path));
  return {"KO", std::nullopt};
}

// The checks in their order; each one that holds logs its line. True when the
// five that decide acceptance all hold.
bool runChecks(const SoundFileDescription& d, double R) {
  const AudioStreamBasicDescription& f = d.format;
  const bool linearPCM = f.mFormatID == kAudioFormatLinearPCM;
  if (linearPCM) logf("\nLinearPCM : OK\n");
  if (f.mFramesPerPacket == 1) logf("\nOne Frame/Packet: OK\n");
  const bool mono = f.mChannelsPerFrame == 1;
  if (mono) logf("\nMono : OK\n");
  if (linearPCM && (f.mFormatFlags & kAudioFormatFlagIsBigEndian) == 0) {
    logf("\nNativeEndian : OK\n");
  }
  const bool isFloat = d.sourceBitDepth == -32;
  if (isFloat) logf("\nFloat : OK\n");
  const bool is32Bit = f.mBitsPerChannel == 32;
  if (is32Bit) logf("\n32-bit : OK\n");
  const bool rate = f.mSampleRate == R;
  if (rate) logf("\nR = %lf : OK\n", R);
  if (f.mFormatFlags & kAudioFormatFlagIsPacked) logf("\n!!!IS PACKED!!!\n");
  if (f.mFormatFlags & kAudioFormatFlagIsAlignedHigh) logf("\n!!!IS ALIGNED HIGH!!!\n");
  return linearPCM && mono && isFloat && is32Bit && rate;
}

// libsndfile hands the samples over in host order whatever the stored order,
// bit for bit for float data. A short read leaves the rest zero.
void readSamples(SNDFILE* file, std::span<float> into) {
  for (size_t at = 0; at < into.size();) {
    const auto want = static_cast<sf_count_t>(
        std::min<size_t>(static_cast<size_t>(kReadFrames), into.size() - at));
    const sf_count_t got = sf_readf_float(file, into.data() + at, want);
    if (got <= 0) return;
    swapAndZeroNonFinite(into.subspan(at, static_cast<size_t>(got)), false);
    if (got < want) return;
    at += static_cast<size_t>(got);
  }
}

}  // namespace

std::string refusalMessage(const std::string& path) {
  std::string message = "QELP CAN'T READ THE FILE:\n";
  message += lastPathComponent(fileURL(path));
  if (message.size() > kMessageLimit) message.resize(kMessageLimit);
  return message;
}

FileLoad readSoundFile(const AppState& app, const std::string& path) {
  logf("%s\n", path.c_str());
  logf("%s\n", fileURL(path).c_str());

  SF_INFO info{};
  SndFile file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) return refuse(path);

  const SoundFileDescription d = describeSoundFile(file.get(), info, path);
  if (!runChecks(d, app.R)) return refuse(path);

  logf("\nFILE IS READABLE\n");
  const uint64_t packets = d.packetCount;
  const uint64_t bytes = packets * d.format.mBytesPerPacket;
  if (bytes ==
      uint64_t{app.streamFormat.mFramesPerPacket} * app.streamFormat.mBytesPerFrame * packets) {
    logf("\nFormat Confirmed\nPackets: %llu\n Bytes: %llu\n",
         static_cast<unsigned long long>(packets), static_cast<unsigned long long>(bytes));
  }

  auto block = SampleBlock::allocate(static_cast<int64_t>(packets), kLoadSpareSamples);
  if (!block) {
    logf("\nNot enough memory for %llu samples\n", static_cast<unsigned long long>(packets));
    PostError(kOutOfMemory);
    return {"KO", std::nullopt};
  }
  adviseHugePages(block->samples());
  readSamples(file.get(), block->samples());

  logf("\nNUM_PACKETS: %llu\nNUM_BYTES: %llu\nBUF_SIZE: %ld",
       static_cast<unsigned long long>(packets), static_cast<unsigned long long>(bytes),
       static_cast<long>(block->size()));
  logf("\nSIZE OF FLOAT32 = %d\n", static_cast<int>(sizeof(float)));
  return {"OK", std::move(block)};
}

const char* openSoundFile(AppState& app, const std::string& path) {
  FileLoad load = readSoundFile(app, path);
  if (load.block) app.buffer.replace(std::move(*load.block));
  return load.status;
}

}  // namespace qelp
