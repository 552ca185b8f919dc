// SPDX-License-Identifier: MIT
// qelp-batch copies the buffer for a revert only when a later revert can read
// the copy; the results are those of a run that always copies.

#include "cli/snapshot_use.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/batch_run.h"
#include "temp_dir_test.h"
#include "command_words.h"

namespace qelp::batch {
namespace {

namespace fs = std::filesystem;

// A line that does not parse fails the test through EXPECT, which does not stop it, so the caller
// gets an empty Plan instead of a dereference of a missing one.
Plan planOf(const std::string& line) {
  ParseResult r = parseCommandLine(words(line));
  EXPECT_TRUE(r.plan) << line << ": " << r.error;
  return r.plan ? *r.plan : Plan{};
}

constexpr const char* kHd = "hd 2+4 100 0.998 0.5 1 2 1 0.5";

struct ReadLaterCase {
  std::string steps;
  std::vector<bool> readLater;  // per step
};

TEST(SnapshotUse, OnlyASnapshotThatARevertReachesIsRead) {
  const std::string hd = kHd;
  // The flag at k tells whether a revert further on reads the copy taken before step k. In "am
  // 1000 1 revert revert" the first revert is flagged too, since the second one undoes it. In the
  // row with resample, usb, hd and revert, the copy before hd is flagged and the two older ones
  // are not.
  const ReadLaterCase cases[] = {
      {"resample 2", {false}},
      {"resample 2 usb 300 1", {false, false}},
      {"resample 2 usb 300 1 " + hd + " revert", {false, false, true, false}},
      {"am 1000 1 revert", {true, false}},
      {"am 1000 1 revert revert", {true, true, false}},
      {"am 1000 1 revert am 500 1", {true, false, false}},
      {"am 1000 1 play 0.1 revert", {true, true, false}},
      // A step that changes nothing leaves the snapshot before it to the revert.
      {"resample 2 hd none 100 0.9 1 0 0 1 1 revert", {true, true, false}},
      {"resample 2 hd none 100 0.9 1 0 0 1 1 am 1000 1", {false, false, false}},
      {"revert resample 2", {false, false}},
  };
  for (const ReadLaterCase& c : cases) {
    const Plan plan = planOf("in.raw out.raw " + c.steps);
    // ASSERT rather than EXPECT: the loop below indexes readLater by step, so a row of another
    // length must stop here.
    ASSERT_EQ(plan.steps.size(), c.readLater.size()) << c.steps;
    for (size_t k = 0; k < plan.steps.size(); k++) {
      EXPECT_EQ(snapshotReadLater(plan.steps, k), c.readLater[k]) << c.steps << ", step " << k;
    }
  }
}

class SnapshotRun : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A sine of amplitude 0.7 with a period of about 162 samples (2 pi / 0.0387), so a step that
    // alters the sound leaves a visible difference in the file.
    std::vector<float> samples(6000);
    for (size_t i = 0; i < samples.size(); i++) {
      samples[i] = 0.7f * static_cast<float>(std::sin(0.0387 * static_cast<double>(i)));
    }
    std::ofstream out(path("in.raw"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
  }
  // Bytes are copied into floats with memcpy because a char buffer promises no float alignment.
  // Bytes beyond the last whole sample are dropped, and a file that cannot be opened gives an
  // empty vector.
  std::vector<float> readRaw(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  }

  // Runs the steps in process on in.raw into `out`; the snapshots it took.
  int run(const std::string& out, const std::string& steps) const {
    const Plan plan = planOf(path("in.raw") + " " + path(out) + " " + steps);
    RunStats stats;
    EXPECT_EQ(runPlan(plan, &stats), kExitDone) << steps;
    return stats.snapshotsTaken;
  }

};

TEST_F(SnapshotRun, ARunWithoutRevertCopiesNothing) {
  EXPECT_EQ(run("a.raw", "resample 2"), 0);
  EXPECT_EQ(run("b.raw", std::string("resample 2 usb 300 1 am 1000 0.5 pm 5 0.5 8 ") + kHd), 0);
  EXPECT_EQ(run("c.raw", "revert resample 2"), 0);
  // Doubling 6000 samples gives 11998, not 12000: two for each of the 5999 gaps between
  // neighbours.
  EXPECT_EQ(readRaw("a.raw").size(), 2u * (6000 - 1));
}

TEST_F(SnapshotRun, ARevertGetsTheSnapshotItReadsAndTheSameResult) {
  EXPECT_EQ(run("ab.raw", "resample 2 usb 300 1"), 0);
  // One copy for three changing steps: the one before hd. The result must then equal the run that
  // stopped before hd, sample for sample.
  EXPECT_EQ(run("abc.raw", std::string("resample 2 usb 300 1 ") + kHd + " revert"), 1);
  EXPECT_EQ(readRaw("abc.raw"), readRaw("ab.raw"));

  EXPECT_EQ(run("am.raw", "am 1000 1"), 0);
  EXPECT_EQ(run("back.raw", "resample 2 revert am 1000 1 revert"), 2);
  EXPECT_EQ(readRaw("back.raw"), readRaw("in.raw"));
  // The table above flags two steps of this line, yet the count is 1. The second revert undoes the
  // first, so the file ends as am left it.
  EXPECT_EQ(run("again.raw", "am 1000 1 revert revert"), 1);
  EXPECT_EQ(readRaw("again.raw"), readRaw("am.raw"));
  // A step that changes nothing leaves the resample's snapshot to the revert.
  EXPECT_EQ(run("kept.raw", "resample 2 hd none 100 0.9 1 0 0 1 1 revert"), 1);
  EXPECT_EQ(readRaw("kept.raw"), readRaw("in.raw"));
}

}  // namespace
}  // namespace qelp::batch
