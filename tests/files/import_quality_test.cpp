// SPDX-License-Identifier: MIT
// The conversion Import does between rates: a 1 kHz sine at 44100 Hz, made
// by sox, imported at 48000 Hz, against the ideal 1 kHz sine at 48000 Hz.

#include <cmath>
#include <cstdio>
#include <numbers>

#include "files/import_file.h"
#include "test_support.h"

namespace qelp {
namespace {

// The filter rings where the sine starts and stops abruptly: 20 ms at each
// end (960 samples at 48 kHz) are left out of the comparison.
constexpr size_t kSettle = 960;

TEST(ImportQuality, SineConvertedTo48kMatchesTheIdealSine) {
  QELP_REQUIRE_PROGRAM("sox");
  test::TempDir dir;
  const std::string path = dir / "sine.wav";
  // Amplitude 0.5, starting at phase 0; stored as 32-bit float.
  ASSERT_EQ(test::run("sox -n -r 44100 -c 1 -e floating-point -b 32 " + test::quoted(path) +
                      " synth 2 sine 1000 vol 0.5")
                .status,
            0);
  ImportRequest request;
  request.path = path;
  request.targetRate = 48000.0;
  const ImportedSound sound = importSoundFile(request);
  ASSERT_TRUE(sound.load.block.has_value()) << sound.load.reason;
  const auto got = sound.load.block->samples();
  ASSERT_NEAR(static_cast<double>(got.size()), 96000.0, 1.0);

  double residual = 0.0;
  double signal = 0.0;
  for (size_t n = kSettle; n + kSettle < got.size(); ++n) {
    const double ideal =
        0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(n) / 48000.0);
    residual += (got[n] - ideal) * (got[n] - ideal);
    signal += ideal * ideal;
  }
  const double db = 10.0 * std::log10(residual / signal);
  RecordProperty("residual_db", std::to_string(db));
  std::printf("residual RMS against the ideal sine: %.1f dB\n", db);
  EXPECT_LT(db, -100.0);
}

}  // namespace
}  // namespace qelp
