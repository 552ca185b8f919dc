// SPDX-License-Identifier: MIT
#include "commands/command_commit.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "commands/command_check.h"
#include "commands/command_compute.h"
#include "commands/command_label.h"
#include "commands/run_command.h"
#include "dsp/signals.h"

namespace qelp {
namespace {

using testing::sameBits;

// Runs commands on an AppState and checks the three things a commit may change: the published
// sound, the undo snapshot and the sideband history. The tests go through runCommand, except that
// one also calls check, compute and commit in turn to show at which step the state moves. A later
// command replaces what the buffer holds, so sound and snapshot are copied into vectors first and
// compared bit for bit afterwards.
std::vector<float> published(const AppState& app) {
  const BufferView view = app.current();
  return {view.fBuffer, view.fBuffer + view.fBuffersize};
}

// An empty snapshot gives an empty vector, since a null pointer plus 0 is still a valid range.
std::vector<float> snapshotOf(const undo_struct& undo) {
  return {undo.buf.data(), undo.buf.data() + undo.bufsize};
}

class CommandCommit : public ::testing::Test {
 protected:
  // Also called inside a test to load the original again. It resets the rate and the sound, but
  // neither the snapshot nor the sideband history.
  void SetUp() override {
    app.R = 48000.0;
    app.buffer.replace(*SampleBlock::copyOf(original));
  }
  const std::vector<float> original = testing::music(30000, 48000.0, 2u);
  AppState app;
  undo_struct undo;
};

// Run, revert, revert: the sound before and the result are exchanged exactly,
// with the snapshot always the other one.
TEST_F(CommandCommit, RunRevertRevertExchangesExactly) {
  // Resampling by 2 turns 30000 samples into about 60000, so the exchange has to carry the length
  // along with the samples.
  for (const Command& command :
       {Command{ResampleParams{2.0f}}, Command{AmParams{300.0f, 0.5f}},
        Command{SidebandParams{true, 300.0f, 1.0f}}, Command{PmParams{100.0f, 1.0f, 10.0f}}}) {
    SetUp();
    // SetUp leaves the snapshot alone; emptied here, it can only hold what this command's run puts
    // there.
    undo = undo_struct{};
    const std::vector<float> before = published(app);
    const CommandReport ran = runCommand(command, app, undo);
    ASSERT_TRUE(ran.result.ok()) << ran.label;
    EXPECT_TRUE(ran.changed);
    const std::vector<float> after = published(app);
    EXPECT_FALSE(sameBits(before, after)) << ran.label;
    EXPECT_TRUE(sameBits(before, snapshotOf(undo))) << ran.label;

    EXPECT_TRUE(runCommand(RevertParams{}, app, undo).changed);
    EXPECT_TRUE(sameBits(before, published(app))) << ran.label;
    EXPECT_TRUE(sameBits(after, snapshotOf(undo))) << ran.label;
    EXPECT_TRUE(runCommand(RevertParams{}, app, undo).changed);
    EXPECT_TRUE(sameBits(after, published(app))) << ran.label;
    EXPECT_TRUE(sameBits(before, snapshotOf(undo))) << ran.label;
  }
}

// check, compute and commit called one by one (as a worker does) give what
// runCommand gives, and the sideband history moves on only at the commit.
TEST_F(CommandCommit, TheSplitStepsEqualTheOneCall) {
  const Command command = SidebandParams{false, 250.0f, 1.0f};
  // A second state with the same rate and sound takes the single call, so neither run sees the
  // other's snapshot or history.
  AppState other;
  other.R = app.R;
  other.buffer.replace(*SampleBlock::copyOf(original));
  undo_struct otherUndo;
  runCommand(command, other, otherUndo);

  const Checked checked = check(command, app.fBuffersize(), app.R);
  ASSERT_TRUE(checked.runs());
  const BufferView view = app.current();
  Computed computed = compute(std::span<const float>(view.fBuffer, view.fBuffersize), app.R,
                              checked.params, app.hilbert_xv);
  EXPECT_EQ(app.hilbert_xv, HilbertHistory{});
  // The new history waits in the result. Without this check the one above would also pass if
  // compute never advanced it. Both come before the commit, which moves the result away.
  EXPECT_NE(computed.history, HilbertHistory{});
  ASSERT_TRUE(commit(std::move(computed), CommandTarget::of(app, undo)));
  EXPECT_TRUE(sameBits(published(other), published(app)));
  EXPECT_EQ(app.hilbert_xv, other.hilbert_xv);
  EXPECT_TRUE(sameBits(original, snapshotOf(undo)));
}

// A refusal, a cancel or a command with nothing to do leaves the sound, the
// snapshot and the history as they were.
TEST_F(CommandCommit, WhatDoesNotRunChangesNothing) {
  // Gives the test a real snapshot, so that one wrongly cleared or overwritten shows up below.
  ASSERT_TRUE(runCommand(AmParams{300.0f, 0.5f}, app, undo).changed);
  const std::vector<float> sound = published(app);
  const std::vector<float> snapshot = snapshotOf(undo);
  const uint64_t generation = app.buffer.generation();
  // A value other than zero makes a reset of the history visible too.
  app.hilbert_xv[3] = 0.125;
  const HilbertHistory history = app.hilbert_xv;

  CancelToken cancelled;
  cancelled.cancel();
  HdParams none;
  const std::vector<CommandReport> reports = {
      runCommand(ResampleParams{0.0f}, app, undo),
      runCommand(AmParams{-5.0f, 0.5f}, app, undo),
      runCommand(SidebandParams{true, 300.0f, 1.0f}, app, undo, Snapshot::keep,
                 {&cancelled, nullptr}),
      runCommand(none, app, undo),
  };
  EXPECT_EQ(reports[0].result.error, "The resampling factor must be a number above 0.");
  EXPECT_EQ(reports[1].result.error, kCarrierNotAboveZero);
  EXPECT_TRUE(reports[2].cancelled);
  // A cancelled run is no error: only the refusals carry a text, and changed tells whether
  // anything was published.
  EXPECT_TRUE(reports[2].result.ok());
  EXPECT_TRUE(reports[3].result.ok());
  for (const CommandReport& report : reports) EXPECT_FALSE(report.changed) << report.label;
  EXPECT_EQ(app.buffer.generation(), generation);
  EXPECT_TRUE(sameBits(sound, published(app)));
  EXPECT_TRUE(sameBits(snapshot, snapshotOf(undo)));
  EXPECT_EQ(app.hilbert_xv, history);
}

TEST_F(CommandCommit, DropKeepsNoSnapshotAndRevertWithoutOneDoesNothing) {
  ASSERT_TRUE(runCommand(AmParams{300.0f, 0.5f}, app, undo).changed);
  ASSERT_GT(undo.bufsize, 0);
  // Dropping also clears the snapshot of the run before; kept, it would let a revert bring back a
  // sound two steps old.
  ASSERT_TRUE(runCommand(ResampleParams{2.0f}, app, undo, Snapshot::drop).changed);
  EXPECT_EQ(undo.bufsize, 0);
  EXPECT_EQ(undo.buf.data(), nullptr);
  const std::vector<float> sound = published(app);
  const CommandReport revert = runCommand(RevertParams{}, app, undo);
  EXPECT_FALSE(revert.changed);
  EXPECT_TRUE(sameBits(sound, published(app)));
}

TEST_F(CommandCommit, TheReportNamesTheHeldEntriesAndTheHeldParameters) {
  // The envelope rate of 100 is above the limit of 32, so the command runs with 32 and the label
  // shows that value, not the one entered.
  const CommandReport report = runCommand(PmParams{100.0f, 1.0f, 100.0f}, app, undo);
  EXPECT_TRUE(report.changed);
  ASSERT_EQ(report.held.size(), 1u);
  EXPECT_EQ(heldEntryText(report.held[0]), "envelope rate held to 32");
  EXPECT_EQ(report.label, "Phase modulation 100 Hz, index 1, envelope 32 Hz");
}

}  // namespace
}  // namespace qelp
