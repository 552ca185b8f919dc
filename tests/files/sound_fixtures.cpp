// SPDX-License-Identifier: MIT
#include "sound_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "test_support.h"

namespace qelp::test {

// A fatal assertion here ends only this helper, so a failed open is recorded and the calling test
// still runs on.
void writeSoundFile(const std::string& path, int format, int channels, int rate,
                    const std::vector<float>& samples) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = rate;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  // libsndfile counts frames, one sample per channel, so a trailing part of a frame is not
  // written: 5 samples in 2 channels give 2 frames.
  const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
  EXPECT_EQ(sf_writef_float(f, samples.data(), frames), frames);
  EXPECT_EQ(sf_close(f), 0);
}

bool ffmpegMake(const std::string& path, const std::string& codecAndFormat, int channels, int rate,
                const std::vector<float>& samples, const std::string& scratch) {
  writeFloats(scratch, samples);
  // The raw file has no header, so its sample format, rate and channel count must stand before -i.
  // `codecAndFormat` goes in unquoted because the shell has to split it into separate options,
  // while both paths are quoted.
  const std::string command = "ffmpeg -nostdin -v error -y -f f32le -ar " + std::to_string(rate) +
                              " -ac " + std::to_string(channels) + " -i " + quoted(scratch) + " " +
                              codecAndFormat + " " + quoted(path);
  return run(command).status == 0;
}

bool soxMake(const std::string& path, const std::string& outputOptions, int channels, int rate,
             const std::vector<float>& samples, const std::string& scratch) {
  writeFloats(scratch, samples);
  // sox applies options to the file name that follows them: the first group describes the
  // headerless scratch file, `outputOptions` the file being made.
  const std::string command = "sox -t f32 -r " + std::to_string(rate) + " -c " +
                              std::to_string(channels) + " " + quoted(scratch) + " " +
                              outputOptions + " " + quoted(path);
  return run(command).status == 0;
}

std::vector<float> ffmpegSamples(const std::string& path) {
  const CommandResult r = run("ffmpeg -nostdin -v error -i " + quoted(path) + " -f f32le -");
  // This check does not stop the call: after a failed decode the caller still gets whatever
  // samples came out before it.
  EXPECT_EQ(r.status, 0) << path;
  const std::vector<uint8_t> bytes(r.out.begin(), r.out.end());
  return floatsOf(bytes);
}

std::vector<float> soxSamples(const std::string& path) {
  const CommandResult r = run("sox " + quoted(path) + " -t f32 -");
  EXPECT_EQ(r.status, 0) << path;
  const std::vector<uint8_t> bytes(r.out.begin(), r.out.end());
  return floatsOf(bytes);
}

std::string ffprobeField(const std::string& path, const std::string& field) {
  const CommandResult r = run("ffprobe -v error -select_streams a:0 -show_entries stream=" + field +
                              " -of default=noprint_wrappers=1:nokey=1 " + quoted(path));
  // The value comes back with its line end, which would spoil a comparison with a plain string.
  std::string value = r.out;
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

std::string soxiField(const std::string& path, const std::string& label) {
  const CommandResult r = run("soxi " + quoted(path));
  size_t at = 0;
  while (at < r.out.size()) {
    const size_t end = r.out.find('\n', at);
    const std::string line =
        r.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The label must start the line, and the first line that fits wins. The value starts after the
    // first colon and its spaces, so "Channels       : 2" gives "2" and a value with colons of its
    // own stays whole.
    if (line.rfind(label, 0) == 0) {
      const size_t colon = line.find(':');
      return colon == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', colon + 1));
    }
    // A last line without a newline has to end the loop here, since npos + 1 wraps to 0 and the
    // scan would start over.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

// The result is big-endian: 15 exponent bits below a sign bit left at 0, then a 64-bit mantissa
// whose top bit is the explicit leading 1. For 48000, frexp gives 0.732421875 and 16, so the
// biased exponent is 16398 (0x400e), the mantissa starts with 0xbb80, and the bytes are 40 0e bb
// 80 followed by zeros.
void encodeExtended(double value, unsigned char (&bytes)[10]) {
  std::memset(bytes, 0, sizeof bytes);
  // Zero is all zero bytes; the general path would give it a nonzero exponent.
  if (value == 0.0) return;
  // frexp leaves the exponent unspecified for infinity and NaN, so they are written directly:
  // exponent bits all ones, then the leading bit alone for infinity or with the next bit set for
  // NaN.
  if (!std::isfinite(value)) {
    bytes[0] = 0x7f;
    bytes[1] = 0xff;
    bytes[2] = std::isnan(value) ? 0xc0 : 0x80;
    return;
  }
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);  // value = fraction * 2^exponent
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
  // frexp's fraction lies in [0.5, 1), while the format counts from a leading 1, hence the 1 taken
  // off before the bias is added.
  const int biased = exponent - 1 + 16383;
  bytes[0] = static_cast<unsigned char>(biased >> 8);
  bytes[1] = static_cast<unsigned char>(biased & 0xff);
  for (int i = 0; i < 8; ++i) bytes[2 + i] = static_cast<unsigned char>(mantissa >> (56 - 8 * i));
}

size_t chunkAt(const std::vector<uint8_t>& bytes, const char* id) {
  // Building the string from a range keeps zero bytes, so the search covers the whole file and not
  // just the part before the first one.
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find(id);
  EXPECT_NE(at, std::string::npos) << id;
  return at;
}

void setCafRate(std::vector<uint8_t>& bytes, double rate) {
  const size_t desc = chunkAt(bytes, "desc");
  uint64_t bits;
  std::memcpy(&bits, &rate, sizeof bits);
  // The rate is the first field of the CAF description, after the 4-byte name and an 8-byte size.
  // It is stored big-endian, so 48000.0 becomes 40 e7 70 and five zero bytes.
  for (int i = 0; i < 8; ++i) bytes[desc + 12 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
}

void setAiffRate(std::vector<uint8_t>& bytes, double rate) {
  unsigned char extended[10];
  encodeExtended(rate, extended);
  // In an AIFF file the rate follows the name (4), size (4), channel count (2), frame count (4)
  // and sample size (2), which add up to 16.
  std::memcpy(bytes.data() + chunkAt(bytes, "COMM") + 16, extended, sizeof extended);
}

void setAiffSampleSize(std::vector<uint8_t>& bytes, int bits) {
  const size_t comm = chunkAt(bytes, "COMM");
  // Only the declared size changes, as a big-endian 16-bit number (24 becomes 00 18); the sound
  // data keeps its real width.
  bytes[comm + 14] = static_cast<uint8_t>(bits >> 8);
  bytes[comm + 15] = static_cast<uint8_t>(bits & 0xff);
}

}  // namespace qelp::test
