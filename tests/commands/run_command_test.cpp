// SPDX-License-Identifier: MIT
#include "commands/run_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/revert.h"
#include "core/sample_block.h"
#include "dsp/phase_modulation.h"
#include "dsp/signals.h"

namespace qelp {
namespace {

using testing::sameBits;

// Runs the commands through runCommand as whole operations on an AppState and checks the state
// they leave behind. The small wrappers give each command a plain function that returns only its
// OpResult, and the operations() table lets a test go through them all. The buffer's generation
// serves as the witness: a load brings it to 1, a successful operation adds one, and a refused one
// must leave it there. Other tests cover the limits of resampling and phase modulation, memory
// running out, and the history that consecutive sideband runs share.
std::vector<float> published(const AppState& app) {
  const BufferView view = app.current();
  return {view.fBuffer, view.fBuffer + view.fBuffersize};
}

// The replace counts as the first publication, which is why tests that expect no change look for
// generation 1.
void load(AppState& app, const std::vector<float>& samples, double R = 44100.0) {
  app.R = R;
  app.buffer.replace(*SampleBlock::copyOf(samples));
}

// Each command as qelp-batch runs it: checked, computed and committed on the
// app state, the snapshot kept with the caller's own.
OpResult run(AppState& app, const Command& command) {
  undo_struct undo;
  // With drop the local undo stays empty, so a test that wants to revert has to take its own
  // snapshot before the call.
  return runCommand(command, app, undo, Snapshot::drop).result;
}
OpResult resampleBuffer(AppState& app, float r) {
  return run(app, ResampleParams{r});
}
OpResult amBuffer(AppState& app, float carrier, float index) {
  return run(app, AmParams{carrier, index});
}
OpResult ssbmBuffer(AppState& app, bool upper, float carrier, float index) {
  return run(app, SidebandParams{upper, carrier, index});
}
OpResult pmBuffer(AppState& app, float carrier, float index, float envRate) {
  return run(app, PmParams{carrier, index, envRate});
}
OpResult hd(AppState& app, const HdParams& params) {
  return run(app, params);
}
// Asks the check alone, which sees the length and the rate but no samples, so nothing is computed
// or published.
bool canResample(const AppState& app, float r) {
  return check(ResampleParams{r}, app.fBuffersize(), app.R).runs();
}

// The name goes into the failure messages; run hides the differing parameters, so the tests can
// treat the operations alike.
struct Operation {
  const char* name;
  std::function<OpResult(AppState&)> run;
};

// Resample has to stay first: the test with the empty buffer expects its message at the start of
// the log.
const std::vector<Operation>& operations() {
  static const std::vector<Operation> all = {
      {"resample", [](AppState& app) { return resampleBuffer(app, 1.5f); }},
      {"am", [](AppState& app) { return amBuffer(app, 500.0f, 0.5f); }},
      {"lsb", [](AppState& app) { return ssbmBuffer(app, false, 300.0f, 1.0f); }},
      {"usb", [](AppState& app) { return ssbmBuffer(app, true, 300.0f, 0.5f); }},
      {"pm", [](AppState& app) { return pmBuffer(app, 440.0f, 2.0f, 16.0f); }},
      {"hd",
       [](AppState& app) {
         HdParams p;
         p.two = true;
         p.four = true;
         p.hpMode = 2;
         p.scale = true;
         return hd(app, p);
       }},
  };
  return all;
}

// Every operation publishes a new block and leaves the one it read alone, so
// the snapshot taken just before brings the buffer back exactly, and a second
// revert brings the result back.
TEST(RunCommand, PublishNewStorageAndRevertRestoresExactly) {
  for (const Operation& op : operations()) {
    AppState app;
    const std::vector<float> original = testing::music(20000, 44100.0, 4u);
    load(app, original);
    undo_struct ustruct;
    // Taken by hand, since the operation's own snapshot is dropped.
    ASSERT_TRUE(ustruct.make_revert(app.current().fBuffer, app.current().fBuffersize));
    const uint64_t generation = app.buffer.generation();

    ASSERT_TRUE(op.run(app).ok()) << op.name;
    // Exactly one publication per operation, from 1 to 2; an intermediate result published on the
    // way would count too.
    EXPECT_EQ(app.buffer.generation(), generation + 1) << op.name;
    const std::vector<float> result = published(app);
    EXPECT_FALSE(sameBits(original, result)) << op.name;
    EXPECT_TRUE(testing::allFinite(result)) << op.name;

    // The call swaps buffer and snapshot, so ustruct now holds the result for the second revert.
    ustruct.revertAction(app.buffer);
    EXPECT_TRUE(sameBits(original, published(app))) << op.name;
    ustruct.revertAction(app.buffer);
    EXPECT_TRUE(sameBits(result, published(app))) << op.name;
  }
}

// An empty buffer is not an error: the operations report ok and publish nothing, so the generation
// stays at 0.
TEST(RunCommand, AnEmptyBufferIsLeftAsItIs) {
  std::string log;
  setLogSink([&](std::string_view text) { log += text; });
  for (const Operation& op : operations()) {
    AppState app;
    app.R = 44100.0;
    EXPECT_TRUE(op.run(app).ok()) << op.name;
    EXPECT_EQ(app.fBuffersize(), 0) << op.name;
    EXPECT_EQ(app.buffer.generation(), 0u) << op.name;
  }
  // The sink refers to the local log, so it is removed before that string goes out of scope.
  setLogSink({});
  EXPECT_EQ(log.find("Nothing to resample\n"), 0u);
}

// Outside the resampler's limits nothing changes and the reason is given.
TEST(RunCommand, ResamplingOutsideItsLimitsIsRefused) {
  struct Refusal {
    int64_t n;
    float r;
  };
  // Two sounds are too short and the other cases have a bad factor: zero, negative, not finite, or
  // out of proportion. For example, 100 samples times 0.001 would leave a tenth of a sample.
  for (const Refusal c : {Refusal{3, 2.0f}, Refusal{1, 2.0f}, Refusal{100, 0.0f},
                          Refusal{100, -2.0f}, Refusal{100, std::nanf("")}, Refusal{100, INFINITY},
                          Refusal{100, 0.001f}, Refusal{100, 3e38f}}) {
    AppState app;
    load(app, testing::noise(c.n, 1u));
    // Comparing the pointer is stricter than comparing samples: the buffer must still be the same
    // storage, not an equal copy.
    const float* before = app.current().fBuffer;
    EXPECT_FALSE(canResample(app, c.r)) << c.n << " " << c.r;
    const OpResult result = resampleBuffer(app, c.r);
    EXPECT_FALSE(result.ok()) << c.n << " " << c.r;
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(app.current().fBuffer, before);
    EXPECT_EQ(app.fBuffersize(), c.n);
    EXPECT_EQ(app.buffer.generation(), 1u);
  }
  // The other side of the length limit: 3 samples are refused above at the same factor, and 4 are
  // enough.
  AppState app;
  load(app, testing::noise(4, 1u));
  EXPECT_TRUE(canResample(app, 2.0f));
}

// In mode 1 Linux grants allocations whatever their size. On a system without this file the read
// fails, the answer is false and the test runs.
bool overcommitsWithoutLimit() {
  std::ifstream mode("/proc/sys/vm/overcommit_memory");
  int value = 0;
  return (mode >> value) && value == 1;
}

// A result larger than memory: refused, the buffer stays as it was.
TEST(RunCommand, OutOfMemoryChangesNothing) {
  if (overcommitsWithoutLimit()) GTEST_SKIP() << "this kernel grants any allocation";
  AppState app;
  load(app, testing::noise(100000, 2u));
  const std::vector<float> before = published(app);
  // The factor passes the check, so the refusal comes from the allocation: 10^11 floats of 4 bytes
  // are 400 GB.
  const OpResult result = resampleBuffer(app, 1.0e6f);  // 10^11 samples
  EXPECT_EQ(result.error, kOutOfMemory);
  EXPECT_TRUE(sameBits(before, published(app)));
  EXPECT_EQ(app.buffer.generation(), 1u);
}

TEST(RunCommand, SidebandContinuesTheProcessHistory) {
  AppState app;
  load(app, testing::noise(3000, 5u));
  ASSERT_TRUE(ssbmBuffer(app, true, 300.0f, 1.0f).ok());
  const HilbertHistory afterFirst = app.hilbert_xv;
  // A value other than zero shows that the run stored its history in the app.
  EXPECT_NE(afterFirst[512], 0.0);
  // The first run's output is the input of both second runs, so only the history can make them
  // differ.
  const std::vector<float> again = published(app);
  ASSERT_TRUE(ssbmBuffer(app, true, 300.0f, 1.0f).ok());
  // The same input with a fresh history gives a different start.
  AppState fresh;
  load(fresh, again);
  ASSERT_TRUE(ssbmBuffer(fresh, true, 300.0f, 1.0f).ok());
  EXPECT_FALSE(sameBits(published(fresh), published(app)));
}

TEST(RunCommand, SilentEnvelopeGivesSilence) {
  AppState app;
  load(app, std::vector<float>(50000, 0.0f));
  // At 44100 Hz and 32 Hz one envelope segment is about 1378 samples, so 50000 are far more than
  // the length check asks for.
  ASSERT_TRUE(pmBuffer(app, 440.0f, 1.0f, 32.0f).ok());
  for (float v : published(app)) ASSERT_EQ(v, 0.0f);
}

// Below one sample per envelope point PM cannot run; the message names the
// entry that is wrong.
TEST(RunCommand, PmRefusalNamesTheRateOrTheEnvelopeRate) {
  struct Case {
    double R;
    float envRate;
    const char* error;
  };
  // The first two rates give less than one sample per envelope point, 1 / 10 = 0.1 and 7 / 8.5 =
  // about 0.82. In the last two the rate is ample and the envelope rate itself is out of range.
  for (const Case& c : {
           Case{1.0, 10.0f, "The rate of 1 Hz is too low for an envelope rate of 10 Hz."},
           Case{7.0, 8.5f, "The rate of 7 Hz is too low for an envelope rate of 8.5 Hz."},
           Case{44100.0, 1e6f, "The envelope rate must be a number from 4 to 32 Hz."},
           Case{44100.0, std::nanf(""), "The envelope rate must be a number from 4 to 32 Hz."},
       }) {
    // The sound check alone: runCommand would hold the envelope rate first.
    EXPECT_EQ(checkSound(PmParams{300.0f, 1.0f, c.envRate}, 100, c.R).reason, c.error)
        << c.R << " " << c.envRate;
    AppState app;
    load(app, testing::noise(100, 3u), c.R);
    // Only the low rates go through the whole command: their envelope rates, 10 and 8.5, lie
    // within 4 to 32 and are not held, so the message is the same. 1e6 would be held to 32 first
    // and then fail for another reason.
    if (c.R < 10.0) {
      EXPECT_EQ(pmBuffer(app, 300.0f, 1.0f, c.envRate).error, c.error) << c.R;
    }
    EXPECT_EQ(app.buffer.generation(), 1u);
  }
}

TEST(RunCommand, NonNumericParametersAreRefused) {
  AppState app;
  load(app, testing::noise(3000, 5u));
  HdParams p;
  // With this switch on, the distortion has something to do, so the slope matters and the command
  // cannot pass as one with no work.
  p.two = true;
  p.hpfSlope = std::nan("");
  const float nan = std::nanf("");
  for (const OpResult& r :
       {amBuffer(app, nan, 0.5f), ssbmBuffer(app, true, 300.0f, nan),
        pmBuffer(app, 300.0f, 1.0f, nan), pmBuffer(app, INFINITY, 1.0f, 8.0f), hd(app, p)}) {
    EXPECT_FALSE(r.ok());
  }
  // One check after all the calls is enough, as any of them that published would have raised the
  // generation.
  EXPECT_EQ(app.buffer.generation(), 1u);
}

}  // namespace
}  // namespace qelp
