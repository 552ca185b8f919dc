// SPDX-License-Identifier: MIT
#pragma once
// Import: any audio file libsndfile decodes, chosen by its content, made into
// the run's mono 32-bit floats. Decoding streams in bounded blocks: each block
// of interleaved frames is mixed (the average of the channels) or reduced to
// one channel, then converted to the target rate by libsoxr (very high
// quality) when the file's rate differs, so that the interleaved file never
// exists in memory as floats. Sound already at the target rate is copied as
// decoded, bit for bit.

#include <cstdint>
#include <optional>
#include <string>

#include "core/work_control.h"
#include "files/container_sniff.h"
#include "files/file_load.h"
#include "files/input_source.h"

namespace qelp {

struct ImportRequest {
  std::string path;         // "-": standard input
  int channel = 0;          // 0: mix all channels; N (1-based): that channel alone
  double targetRate = 0.0;  // 0: keep the file's own rate
  WorkControl control;      // cancel between blocks; progress in input frames
};

struct ImportedSound {
  // status "OK" with `block` (the samples, kLoadSpareSamples zeros behind
  // them) and `rate` (the block's rate), or "KO" with `reason` (and `alert`,
  // "QELP CAN'T READ THE FILE:\n<name>"); `warning` for what the user should
  // know of a load that went through (non-finite samples set to 0, a cut
  // last frame).
  FileLoad load;
  bool cancelled = false;  // stopped by the control: no block, no alert
  std::optional<SniffedContainer> container;  // what the first bytes said
  std::string encoding;     // "16-bit", "24-bit", "32-bit float", "µ-law", "Vorbis", ...
  int channels = 0;         // in the file
  double sourceRate = 0.0;  // the file's rate
  int64_t sourceFrames = 0;
  // "song.flac: 24-bit FLAC, 2 channels mixed, 44100 → 48000 Hz, 3:12.4";
  // one channel: "channel 2 of 2"; mono: "mono"; no conversion: "48000 Hz".
  std::string summary;
};

// Any thread; touches no shared state but the log. A file no container
// claims is refused with the reason "not an audio file that Import decodes".
ImportedSound importSoundFile(const ImportRequest& request);

// The same for an input already open (`request.path` only names it), so
// that a stream sniffed first is not read twice.
ImportedSound importSoundInput(const ImportRequest& request, const InputSource& input);

// "3:12.4", "1:02:03.5", "0:00.0": a duration as the summaries print it.
std::string formatDuration(double seconds);

}  // namespace qelp
