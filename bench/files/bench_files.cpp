// SPDX-License-Identifier: MIT
// Loading a raw file (open command: read, fix up, normalize, publish) and
// saving the sound as CAF, against `cat FILE > /dev/null` on the same file in
// the same run. The file is in the page cache for every measurement, so the
// figures compare memory work, not the disk.
//
//   bench_files [--samples N] [--repeat R] [--dir DIRECTORY]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "files/audio_file_writer.h"
#include "files/open_command.h"

// Writes a raw float file of random samples into a fresh temporary directory, then times loads of
// it into one AppState and saves of the sound that state holds. Each timing goes into a vector per
// operation, and the medians are printed as multiples of the median time of cat reading the same
// file. The order matters: the file is read once and one load and save run untimed before the
// first measurement, and the saves need a loaded sound.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy, so the caller's runs stay in the order they were made. An even count gives the
// upper of the two middle values: four runs pick index 2, the third smallest. The vector must not
// be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// `cat path > output` without a shell in between.
void runCat(const std::string& path, const char* output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child opens output as its own standard output, emptying an existing file first.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  char* const argv[] = {const_cast<char*>("cat"), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) {
    std::perror("cat");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // Waiting here makes a timed call cover the whole life of cat, from spawn to exit.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cat failed\n");
    std::exit(1);
  }
}

void writeRawFile(const std::string& path, int64_t samples) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  // The fixed seed gives the same samples on each run of the program.
  std::mt19937 random(1);
  std::uniform_real_distribution<float> quiet(-0.9f, 0.9f);
  std::vector<float> chunk(1 << 20);
  for (int64_t done = 0; done < samples;) {
    // The last chunk may be short: 100,000,000 samples take 95 full chunks of 1,048,576 and one of
    // 385,280.
    const size_t n = static_cast<size_t>(std::min<int64_t>(samples - done, chunk.size()));
    for (size_t i = 0; i < n; ++i) chunk[i] = quiet(random);
    if (std::fwrite(chunk.data(), sizeof(float), n, f) != n) {
      std::perror(path.c_str());
      std::exit(1);
    }
    done += static_cast<int64_t>(n);
  }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  int64_t samples = 100'000'000;
  int repeat = 3;
  std::string base;
  // Options are read in pairs with their values, so a last argument without a partner is ignored,
  // as are unknown names.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--samples") {
      samples = std::atoll(argv[i + 1]);
    } else if (option == "--repeat") {
      // At least one run, since median() reads an element of each vector.
      repeat = std::max(1, std::atoi(argv[i + 1]));
    } else if (option == "--dir") {
      base = argv[i + 1];
    }
  }
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  std::string dir = base + "/qelp-bench-files.XXXXXX";
  // mkdtemp overwrites the X's inside dir itself, so the paths below can only be built after it.
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string raw = dir + "/input.raw";
  const std::string caf = dir + "/output.caf";
  const std::string aif = dir + "/output.aif";
  const std::string copy = dir + "/copy.raw";

  std::printf("%lld samples (%.0f MB), median of %d runs\n", static_cast<long long>(samples),
              static_cast<double>(samples) * 4 / 1e6, repeat);
  writeRawFile(raw, samples);
  runCat(raw, "/dev/null");  // into the page cache

  qelp::AppState app;
  app.R = 48000.0;
  app.streamFormat = qelp::monoFloatStreamFormat(app.R);

  const auto load = [&](bool norm) { qelp::openAndNormalize(app, raw, false, norm); };
  const auto save = [&](const std::string& path) {
    const qelp::BufferView view = app.current();
    // The span points into the app's buffer without copying, so a timed save includes no extra
    // copy made here.
    const std::span<const float> sound(view.fBuffer, static_cast<size_t>(view.fBuffersize));
    if (!qelp::saveAsAudioFile(path, sound, app.R)) std::exit(1);
  };
  // One untimed round first: the first touch of memory the process has never
  // used costs more (on virtual machines much more) than any later load.
  load(false);
  save(caf);

  std::vector<double> cat, loadPlain, loadScaled, saveCaf, saveAif, catCopy;
  for (int r = 0; r < repeat; ++r) {
    cat.push_back(secondsOf([&] { runCat(raw, "/dev/null"); }));
    loadPlain.push_back(secondsOf([&] { load(false); }));
    // The last load is the scaled one, so the saves in the next loop write its result.
    loadScaled.push_back(secondsOf([&] { load(true); }));
  }
  for (int r = 0; r < repeat; ++r) {
    // Removed outside the timed call, so that each save creates a new file and does not pay for
    // discarding the old one.
    std::filesystem::remove(caf);
    saveCaf.push_back(secondsOf([&] { save(caf); }));
    std::filesystem::remove(aif);
    saveAif.push_back(secondsOf([&] { save(aif); }));
    std::filesystem::remove(copy);
    catCopy.push_back(secondsOf([&] { runCat(raw, copy.c_str()); }));
  }

  const double base_s = median(cat);
  const auto line = [&](const char* what, const std::vector<double>& times) {
    // With a cat median of 0.100 s, a median of 0.250 s prints as 2.50x.
    const double t = median(times);
    std::printf("%-44s %8.3f s  %6.2fx cat   (runs:", what, t, t / base_s);
    for (const double each : times) std::printf(" %.3f", each);
    std::printf(")\n");
  };
  line("cat FILE > /dev/null", cat);
  line("load raw (open command, no scaling)", loadPlain);
  line("load raw (open command, always scale)", loadScaled);
  line("save CAF", saveCaf);
  line("save AIFF-C", saveAif);
  // Also shown relative to cat into /dev/null, so the save rows can be compared with this one
  // directly.
  line("cat FILE > COPY (writing the same bytes)", catCopy);

  std::error_code ignored;
  // The error_code overload reports failure without throwing, so a directory that cannot be
  // removed does not change the exit status.
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
