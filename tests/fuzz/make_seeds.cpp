// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets into the directory given:
// raw/ holds small raw sample files, audio/ sound files in the formats the
// reader accepts and in some it refuses. Made at test time, not kept.

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/audio_file_writer.h"

namespace {

bool writeBytes(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // A short write is only remembered here, so that the file is still closed. fclose comes first in
  // the next line's && for the same reason, and its result counts because buffered data may fail
  // to reach the disk only then.
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Takes interleaved samples and lets libsndfile encode them as the format asks. False means that
// the open, the write or the close failed; libsndfile refuses at the open a combination of format,
// channels and rate that it cannot write.
bool writeSoundFile(const std::string& path, int format, int channels, int rate,
                    const std::vector<float>& samples) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = rate;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  // A frame holds one sample per channel: 128 samples in 2 channels are 64 frames. A remainder
  // that fills no frame would be dropped by the division.
  const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
  const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
  return sf_close(f) == 0 && ok;
}

}  // namespace

// Returns 2 for a wrong argument count and 1 when a seed could not be written; seeds written
// before the failure stay on disk.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path root = argv[1];
  std::error_code error;
  // Everything already under the given directory is deleted, so it must be one kept for this
  // purpose. An error here is ignored, but create_directories below uses the throwing overload, so
  // a directory that cannot be made ends the program.
  fs::remove_all(root, error);
  for (const char* sub : {"seeds/raw", "seeds/audio", "seeds/import", "corpus/raw", "corpus/audio",
                          "corpus/import", "artifacts"}) {
    fs::create_directories(root / sub);
  }
  const std::string raw = (root / "seeds/raw").string();
  const std::string audio = (root / "seeds/audio").string();
  const std::string import = (root / "seeds/import").string();

  std::vector<float> tone(64);
  // The amplitude of 1.5 puts some samples beyond full scale: at i = 5 the value is 1.5 *
  // sin(1.5), about 1.496.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 1.5f * std::sin(0.3f * static_cast<float>(i));
  // Nine bytes make two whole four-byte samples and one byte left over, so this seed's size is not
  // a multiple of the sample size.
  const uint8_t nanAndOne[] = {0x00, 0x00, 0xc0, 0x7f, 0x3f, 0x80, 0x00, 0x00, 0x01};
  const char text[] = "label line\nand more bytes after it";

  // The && chain stops at the first failure. The text seed is written without its terminating NUL,
  // hence the size minus one.
  bool ok = writeBytes(raw + "/tone", tone.data(), tone.size() * sizeof(float)) &&
            writeBytes(raw + "/nan-and-one", nanAndOne, sizeof nanAndOne) &&
            writeBytes(raw + "/text", text, sizeof text - 1);

  const std::vector<float> stereo(tone.size() * 2, 0.25f);
  // Apart from the two files made by the project's own writer, these differ in sample encoding,
  // channel count or rate, so that the fuzzer starts from several header variants.
  ok = ok && qelp::saveAsAudioFile(audio + "/float-le.caf", tone, 48000.0).ok() &&
       qelp::saveAsAudioFile(audio + "/float.aif", tone, 48000.0).ok() &&
       writeSoundFile(audio + "/float-be.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1, 48000, tone) &&
       writeSoundFile(audio + "/int16.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 1, 48000, tone) &&
       writeSoundFile(audio + "/stereo.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, 48000, stereo) &&
       writeSoundFile(audio + "/slow.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1, 44100, tone);
  // Import reads every container libsndfile decodes, at any rate and channel
  // count; within full scale, which libsndfile's FLAC writer insists on.
  std::vector<float> stereoTone(tone.size() * 2);
  // Each mono sample goes to both channels, at half level on the left (even i) and a quarter on
  // the right. With i = 10 and 11, tone[5] of about 1.496 becomes 0.748 and 0.374, which is within
  // full scale.
  for (size_t i = 0; i < stereoTone.size(); ++i) stereoTone[i] = tone[i / 2] * (i % 2 ? 0.25f : 0.5f);
  // A libsndfile built without FLAC or Vorbis support fails at the open, which makes the whole run
  // return 1.
  ok = ok &&
       writeSoundFile(import + "/int16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, stereoTone) &&
       writeSoundFile(import + "/float.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 1, 48000, tone) &&
       writeSoundFile(import + "/int24.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2, 96000, stereoTone) &&
       writeSoundFile(import + "/ulaw.aiff", SF_FORMAT_AIFF | SF_FORMAT_ULAW, 1, 8000, tone) &&
       writeSoundFile(import + "/double.caf", SF_FORMAT_CAF | SF_FORMAT_DOUBLE, 2, 22050, stereoTone) &&
       writeSoundFile(import + "/int16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, stereoTone) &&
       writeSoundFile(import + "/vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, stereoTone) &&
       writeSoundFile(import + "/float-le.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1, 48000, tone);
  if (!ok) {
    std::fprintf(stderr, "could not write the seeds under %s\n", root.c_str());
    return 1;
  }
  return 0;
}
