// SPDX-License-Identifier: MIT
#include "test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/sample_block.h"

namespace qelp::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp puts the chosen name over the X's in place, so the string must be writable, and
  // `path_` is taken only after the call.
  std::string templ =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qelp-files-test.XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code error;
  // Tests may leave read-only directories behind; open them up first.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error)) {
    // Removing entries needs write permission on their directory. The iterator enters a directory
    // only when it advances, after this chmod, so an unreadable one is opened in time.
    if (entry.is_directory(error)) chmod(entry.path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, error);
}

std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare with a literal list. Names starting
  // with a dot are included, so leftover temporaries show up.
  std::sort(names.begin(), names.end());
  return names;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

void writeText(const std::string& path, const std::string& text) {
  writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream buffer iterator passes on every byte, whitespace included. A file that cannot be
  // opened gives an empty vector, the same as an empty file.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFloats(const std::string& path, const std::vector<float>& samples) {
  std::vector<uint8_t> bytes(samples.size() * sizeof(float));
  if (!samples.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
  writeBytes(path, bytes);
}

std::vector<float> floatsOf(const std::vector<uint8_t>& bytes) {
  // Division drops a trailing part of a sample, and the copy is sized by the samples, not the
  // bytes: 11 bytes give 2 floats.
  std::vector<float> samples(bytes.size() / sizeof(float));
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// Comparing bits tells -0.0f (0x80000000) from 0.0f and lets a NaN equal itself, neither of which
// == does.
uint32_t bitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

float floatOfBits(uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

LogCapture::LogCapture() {
  // The sink holds `this`, so it must be taken out before the object dies. The destructor installs
  // an empty sink, not the one that was there before.
  setLogSink([this](std::string_view line) { text_.append(line); });
}
LogCapture::~LogCapture() {
  setLogSink({});
}

void setUpRun(AppState& app, double rate) {
  // The rate is held both here and in the stream format, and the two are set together so that they
  // agree.
  app.R = rate;
  app.streamFormat = monoFloatStreamFormat(rate);
}

void publish(AppState& app, const std::vector<float>& samples) {
  auto block = SampleBlock::copyOf(samples);
  ASSERT_TRUE(block.has_value());
  app.buffer.replace(std::move(*block));
}

std::vector<float> publishedSamples(const AppState& app) {
  const BufferView view = app.current();
  return std::vector<float>(view.fBuffer, view.fBuffer + view.fBuffersize);
}

bool haveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    // Taking the smaller value turns npos into the length, so the last entry ends the loop. For
    // "/usr/bin:/bin", `end` is 8 and then 13, and `start` becomes 14, past the length.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

CommandResult run(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.out.append(chunk, got);
  // pclose waits for the command, so the output is read to its end first; a command still writing
  // to a full pipe would otherwise not finish normally. Death by a signal is reported as -1.
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quoted(const std::string& path) {
  std::string out = "'";
  for (const char c : path) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so a quote in the path closes the string,
      // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::vector<float> varietyOfSamples(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> ordinary(-1.0f, 1.0f);
  std::vector<float> samples(count);
  for (size_t i = 0; i < count; ++i) {
    // About 13 of 16 samples are ordinary; the other three cases bring in values that conversions
    // tend to alter. The same seed repeats the same samples within a build.
    switch (random() % 16) {
      case 0:
        samples[i] = ordinary(random) * 8.0f;
        break;  // beyond full scale
      case 1:
        // Staying below 0x007fffff leaves the sign and exponent bits zero; a remainder of 0 gives
        // plain zero.
        samples[i] = floatOfBits(random() % 0x007fffffu);
        break;  // denormal
      case 2:
        samples[i] = (random() & 1) ? 0.0f : -0.0f;
        break;
      default:
        samples[i] = ordinary(random);
        break;
    }
  }
  return samples;
}

}  // namespace qelp::test
