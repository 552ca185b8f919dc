// SPDX-License-Identifier: MIT
#pragma once
// What a CAF, AIFF or WAV header says, read from the bytes themselves:
// libsndfile rounds the rate to a whole number, clamps a frame count the
// bytes cannot hold and reads AIFF-C float data whatever sample size the
// COMM chunk gives, so the readers check those fields here first.

#include <cstdint>
#include <optional>
#include <string>

#include "files/input_source.h"

namespace qelp {

enum class ContainerKind { Other, Caf, Aiff, Wav };

struct ContainerHeader {
  ContainerKind kind = ContainerKind::Other;
  std::optional<double> rate;  // as stored: CAF's 64-bit float, AIFF's 80-bit extended
  uint32_t channels = 0;
  // AIFF: the COMM sample size, and whether the AIFF-C compression type is
  // 32-bit float ('fl32' or 'FL32').
  uint32_t sampleSizeBits = 0;
  bool float32Compression = false;
  // Frames the header promises (CAF: the data chunk's size, unless it says
  // "to the end"; AIFF: COMM's numSampleFrames) and the whole frames the
  // bytes after the start of the data hold. Unknown for encodings without a
  // fixed frame size.
  std::optional<uint64_t> declaredFrames;
  std::optional<uint64_t> heldFrames;
  // Bytes of the data after its last whole frame (a chunk size that is no
  // multiple of the frame size), which no reader can use.
  uint64_t strayBytes = 0;
  // A CAF data chunk of size -1 ("to the end of the file", as a stream is
  // written): where its 8-byte size field lies and the size the bytes after
  // it give, for a reader that needs a size there.
  struct SizeField {
    uint64_t offset = 0;
    uint64_t size = 0;
  };
  std::optional<SizeField> openEndedData;
  // "malformed chunk: ..." when a chunk before the samples cannot be what
  // its header says; nothing else above is then to be trusted.
  std::optional<std::string> malformed;
};


// Kind Other when the bytes start neither as a CAF nor as an AIFF file.
ContainerHeader readContainerHeader(const InputSource& input);

}  // namespace qelp
