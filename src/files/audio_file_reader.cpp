// SPDX-License-Identifier: MIT
#include "files/audio_file_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>

#include "core/alerts.h"
#include "core/huge_pages.h"
#include "core/log.h"
#include "core/op_result.h"
#include "core/rate_rules.h"
#include "files/container_header.h"
#include "files/file_url.h"
#include "files/input_source.h"
#include "files/load_warnings.h"
#include "files/memory_bound.h"
#include "files/raw_reader.h"
#include "files/sample_kernels.h"
#include "files/sndfile_input.h"
#include "files/sound_file_description.h"

namespace qelp {
namespace {

// The message area holds 512 characters with the terminating zero.
constexpr size_t kMessageLimit = 511;

// Frames per read call: keeps each call's counts small whatever the file size.
constexpr sf_count_t kReadFrames = sf_count_t{1} << 18;

// Pairs the detailed reason with the short message that names only the file. Cancellation and lack
// of memory bypass this helper, so they do not log the line below.
FileLoad refuse(const std::string& path, std::string reason) {
  logf("\nFILE NOT READABLE\n");
  return FileLoad::refused("KO", std::move(reason), refusalMessage(path));
}

// The checks in their order; each one that holds logs its line. True when the
// format checks hold (mono 32-bit float linear PCM) and, in *rateOK, whether
// the rate is `R`.
bool runChecks(const SoundFileDescription& d, double R, bool* rateOK) {
  const AudioStreamBasicDescription& f = d.format;
  const bool linearPCM = f.mFormatID == kAudioFormatLinearPCM;
  if (linearPCM) logf("\nLinearPCM : OK\n");
  if (f.mFramesPerPacket == 1) logf("\nOne Frame/Packet: OK\n");
  const bool mono = f.mChannelsPerFrame == 1;
  if (mono) logf("\nMono : OK\n");
  // Byte order, frames per packet and the packing flags only affect the log; none of them enters
  // the result.
  if (linearPCM && (f.mFormatFlags & kAudioFormatFlagIsBigEndian) == 0) {
    logf("\nNativeEndian : OK\n");
  }
  // Float is judged by a source depth of −32, not by the format flags.
  const bool isFloat = d.sourceBitDepth == -32;
  if (isFloat) logf("\nFloat : OK\n");
  const bool is32Bit = f.mBitsPerChannel == 32;
  if (is32Bit) logf("\n32-bit : OK\n");
  *rateOK = f.mSampleRate == R;
  if (*rateOK) logf("\nR = %lf : OK\n", R);
  if (f.mFormatFlags & kAudioFormatFlagIsPacked) logf("\n!!!IS PACKED!!!\n");
  if (f.mFormatFlags & kAudioFormatFlagIsAlignedHigh) logf("\n!!!IS ALIGNED HIGH!!!\n");
  // The rate stays out of the result so that the caller can refuse a wrong rate with its own
  // wording.
  return linearPCM && mono && isFloat && is32Bit;
}

// How libsndfile names an encoding we have no words of our own for.
std::string sndfileEncodingName(int format) {
  // The mask drops the container and byte order bits, leaving the encoding to look up. The command
  // needs no open file and returns 0 on success.
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_SUBMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr) {
    return info.name;
  }
  return "an encoding libsndfile does not name";
}

// "2 channels, 16-bit integer, 44100 Hz": what the file holds.
std::string whatItHolds(const SoundFileDescription& d, int sndfileFormat) {
  const AudioStreamBasicDescription& f = d.format;
  std::string text = std::to_string(f.mChannelsPerFrame) +
                     (f.mChannelsPerFrame == 1 ? " channel, " : " channels, ");
  if (f.mFormatID == kAudioFormatLinearPCM) {
    text += std::to_string(f.mBitsPerChannel) + "-bit " +
            ((f.mFormatFlags & kAudioFormatFlagIsFloat) != 0 ? "float" : "integer");
  } else {
    text += sndfileEncodingName(sndfileFormat);
  }
  return text + ", " + formatRate(f.mSampleRate) + " Hz";
}

// The refusals the header itself justifies, before libsndfile reads it.
std::optional<std::string> headerProblem(const ContainerHeader& h) {
  // The first problem found is the one reported, so the order of these tests decides the wording.
  // Fields the header did not supply skip their test.
  if (h.malformed) return h.malformed;
  if (h.rate) {
    if (const auto problem = rateProblem(*h.rate)) {
      return "the sample rate " + formatRate(*h.rate) + " " + *problem;
    }
  }
  if (h.float32Compression && h.sampleSizeBits != 32) {
    return "not mono 32-bit float: the COMM chunk gives 32-bit float data a sample size of " +
           std::to_string(h.sampleSizeBits) + " bits";
  }
  // Both counts must be known. A header declaring 1000 frames over data for 900 is refused as
  // truncated; data beyond the declared count is accepted here.
  if (h.declaredFrames && h.heldFrames) {
    const char* unit = h.channels == 1 ? " samples" : " frames";
    if (*h.heldFrames < *h.declaredFrames) {
      return "truncated: the header promises " + std::to_string(*h.declaredFrames) + unit +
             ", the file holds " + std::to_string(*h.heldFrames);
    }
    if (*h.declaredFrames == 0) return std::string("holds no samples");
  }
  return std::nullopt;
}

// libsndfile hands the samples over in host order whatever the stored order,
// bit for bit for float data. A short read leaves the rest zero. Returns how
// many samples were not finite numbers (now 0).
uint64_t readSamples(SNDFILE* file, std::span<float> into) {
  // Calls count frames but the span counts samples; the two match only for mono, which runChecks
  // has to establish first. A block of 600000 samples is read as 262144, 262144 and 75712.
  uint64_t nonFinite = 0;
  for (size_t at = 0; at < into.size();) {
    const auto want = static_cast<sf_count_t>(
        std::min<size_t>(static_cast<size_t>(kReadFrames), into.size() - at));
    const sf_count_t got = sf_readf_float(file, into.data() + at, want);
    // Zero or a negative count ends the reading without an error.
    if (got <= 0) break;
    nonFinite += zeroNonFinite(into.subspan(at, static_cast<size_t>(got)));
    // Fewer frames than asked for means the data has ended; what did arrive has already been
    // through zeroNonFinite.
    if (got < want) break;
    at += static_cast<size_t>(got);
  }
  return nonFinite;
}

}  // namespace

std::string formatRate(double rate) {
  char text[64];
  // Up to ten significant digits without trailing zeros: 44100.0 becomes "44100" and 44100.5 stays
  // "44100.5".
  std::snprintf(text, sizeof text, "%.10g", rate);
  return text;
}

std::string refusalMessage(const std::string& path) {
  std::string message = "QELP CAN'T READ THE FILE:\n";
  message += lastPathComponent(fileURL(path));
  // The cut takes bytes from the end, so a long file name is shortened and the first line stays
  // whole.
  if (message.size() > kMessageLimit) message.resize(kMessageLimit);
  return message;
}

// Takes the run rate and stream format from the application state and passes no cancel token.
FileLoad readSoundFile(const AppState& app, const std::string& path, RunRate runRate) {
  return readSoundFile(path, app.R, app.streamFormat, runRate);
}

// The tests go from cheap to costly: opening, header, libsndfile, format, rate, length. Only a
// file that passes them all gets a sample block, so a refused file costs no large allocation.
FileLoad readSoundFile(const std::string& path, double runRateHz,
                       const AudioStreamBasicDescription& streamFormat, RunRate runRate,
                       const CancelToken* cancel) {
  logf("%s\n", path.c_str());
  logf("%s\n", fileURL(path).c_str());

  const InputOpen opened = openInput(path, cancel);
  // A cancelled load is not an unreadable file, so it returns without the log line and file
  // message of refuse.
  if (opened.cancelled) return FileLoad::refused("KO", opened.error);
  if (!opened.input) return refuse(path, opened.error);
  const InputSource& input = *opened.input;
  const ContainerHeader header = readContainerHeader(input);
  // This has to precede libsndfile so that damage seen in the header is reported in these words
  // rather than by a library error.
  if (auto problem = headerProblem(header)) return refuse(path, std::move(*problem));

  const SndFileInput file(input, header.openEndedData);
  if (!file.ok()) {
    // There is no handle to ask after a failed open; with a null one libsndfile reports its most
    // recent open error.
    return refuse(path, std::string("not a sound file libsndfile can read: ") +
                            sf_strerror(nullptr));
  }
  const SoundFileDescription d =
      describeSoundFile(file.get(), file.info(), header, input.size());
  const double fileRate = d.format.mSampleRate;
  // Rates libsndfile reports for other containers are checked here.
  if (const auto problem = rateProblem(fileRate)) {
    return refuse(path, "the sample rate " + formatRate(fileRate) + " " + *problem);
  }
  // With FromFile the file's rate is compared with itself, so the rate refusal below concerns only
  // runs at a given rate.
  const double R = runRate == RunRate::FromFile ? fileRate : runRateHz;
  bool rateOK = false;
  // The format is refused before the rate, so a stereo file at the wrong rate is reported for its
  // channels and encoding.
  if (!runChecks(d, R, &rateOK)) {
    return refuse(path, "not mono 32-bit float: " + whatItHolds(d, file.info().format));
  }
  if (!rateOK) {
    return refuse(path, "not a mono 32-bit float audio file at " + formatRate(R) +
                            " Hz: the file is at " + formatRate(fileRate) + " Hz");
  }
  const uint64_t packets = d.packetCount;
  if (packets == 0) return refuse(path, "holds no samples");

  logf("\nFILE IS READABLE\n");
  const uint64_t bytes = packets * d.format.mBytesPerPacket;
  // Only the log depends on this comparison; a mismatch does not refuse the file. The cast makes
  // the whole product 64-bit.
  if (bytes == uint64_t{streamFormat.mFramesPerPacket} * streamFormat.mBytesPerFrame * packets) {
    logf("\nFormat Confirmed\nPackets: %llu\n Bytes: %llu\n",
         static_cast<unsigned long long>(packets), static_cast<unsigned long long>(bytes));
  }

  // The bound is tested before anything is allocated. Exceeding it and a failed allocation both
  // give an empty block, and so the same refusal below.
  auto block = packets * sizeof(float) > loadMemoryBound()
                   ? std::nullopt
                   : SampleBlock::allocate(static_cast<int64_t>(packets), kLoadSpareSamples);
  if (!block) {
    logf("\nNot enough memory for %llu samples\n", static_cast<unsigned long long>(packets));
    return FileLoad::refused("KO", notEnoughMemoryFor(packets), kOutOfMemory);
  }
  // The advice comes before the reads that fill the block.
  adviseHugePages(block->samples());
  const uint64_t nonFinite = readSamples(file.get(), block->samples());

  // The block's size must be logged before the block is moved into the result below.
  logf("\nNUM_PACKETS: %llu\nNUM_BYTES: %llu\nBUF_SIZE: %ld",
       static_cast<unsigned long long>(packets), static_cast<unsigned long long>(bytes),
       static_cast<long>(block->size()));
  logf("\nSIZE OF FLOAT32 = %d\n", static_cast<int>(sizeof(float)));
  FileLoad load = FileLoad::loaded("OK", std::move(*block));
  load.rate = fileRate;
  // Zeroed samples and stray bytes do not refuse the file; it loads and the caller gets both notes
  // in one text.
  load.warning = joinWarnings(nonFiniteWarning(nonFinite), strayBytesWarning(header.strayBytes));
  if (!load.warning.empty()) logf("warning: %s\n", load.warning.c_str());
  return load;
}

// The buffer is replaced only after a complete load, so a refused file leaves the previous samples
// in place and posts an alert.
const char* openSoundFile(AppState& app, const std::string& path) {
  FileLoad load = readSoundFile(app, path);
  if (!load.block) {
    PostError(load.alert, load.reason);
    return "KO";
  }
  app.buffer.replace(std::move(*load.block));
  return "OK";
}

}  // namespace qelp
