// SPDX-License-Identifier: MIT
#include "core/revert.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/app_state.h"

namespace qelp {
namespace {

// Copies the samples out of the current view into a separate vector, so a test compares plain
// values and holds on to nothing of the buffer.
std::vector<float> contents(const BufferPublisher& buffer) {
  const BufferView v = buffer.current();
  return {v.fBuffer, v.fBuffer + v.fBuffersize};
}

void publish(BufferPublisher& buffer, const std::vector<float>& samples) {
  buffer.replace(*SampleBlock::copyOf(samples));
}

// An "operation" as the sheets run it: snapshot, then replace the buffer.
void runOperation(undo_struct& undo, BufferPublisher& buffer, const std::vector<float>& result) {
  // The view is taken and handed to make_revert before the publish, so the snapshot holds the
  // state before the operation. If the snapshot fails, the assertion leaves this helper with the
  // buffer unchanged.
  const BufferView v = buffer.current();
  ASSERT_TRUE(undo.make_revert(v.fBuffer, v.fBuffersize));
  publish(buffer, result);
}

TEST(Revert, WithoutSnapshotDoesNothing) {
  AppState app;
  undo_struct undo;
  publish(app.buffer, {1, 2, 3});
  undo.revertAction(app.buffer);
  EXPECT_EQ(contents(app.buffer), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(undo.bufsize, 0);
}

// A revert swaps the buffer and the snapshot, lengths included. After the operation the snapshot
// holds the 4 samples of x; the first revert puts these back and keeps the 6 of y, so bufsize
// reads 6, then 4 after the next one.
TEST(Revert, TogglesBetweenTheTwoStatesWithTheirLengths) {
  AppState app;
  undo_struct undo;
  const std::vector<float> x{0.25f, -0.5f, 0.75f, 1.0f};
  const std::vector<float> y{9, 8, 7, 6, 5, 4};  // an operation that changed the length
  publish(app.buffer, x);
  runOperation(undo, app.buffer, y);

  undo.revertAction(app.buffer);
  EXPECT_EQ(contents(app.buffer), x);
  EXPECT_EQ(undo.bufsize, 6);
  undo.revertAction(app.buffer);
  EXPECT_EQ(contents(app.buffer), y);
  EXPECT_EQ(undo.bufsize, 4);
  undo.revertAction(app.buffer);
  EXPECT_EQ(contents(app.buffer), x);
}

// The second operation overwrites the snapshot {1} with {2}, so reverting gives 2 and then 3
// again, and 1 is out of reach.
TEST(Revert, HoldsOneStateOnly) {
  AppState app;
  undo_struct undo;
  publish(app.buffer, {1});
  runOperation(undo, app.buffer, {2});
  runOperation(undo, app.buffer, {3});
  undo.revertAction(app.buffer);
  EXPECT_EQ(contents(app.buffer), (std::vector<float>{2}));
  undo.revertAction(app.buffer);
  EXPECT_EQ(contents(app.buffer), (std::vector<float>{3}));
}

// A plain publish takes no snapshot, so {1} is still held when {3, 3} arrives. The revert swaps
// these two, and {2} is then held nowhere.
TEST(Revert, OpeningAFileLeavesTheSnapshotAlone) {
  AppState app;
  undo_struct undo;
  publish(app.buffer, {1});           // X
  runOperation(undo, app.buffer, {2});  // Y
  publish(app.buffer, {3, 3});        // a load of W
  undo.revertAction(app.buffer);
  EXPECT_EQ(contents(app.buffer), (std::vector<float>{1}));
  undo.revertAction(app.buffer);
  EXPECT_EQ(contents(app.buffer), (std::vector<float>{3, 3}));
}

TEST(Revert, SnapshotIsACopyNotAnAlias) {
  AppState app;
  undo_struct undo;
  publish(app.buffer, {1, 2});
  const BufferView v = app.buffer.current();
  ASSERT_TRUE(undo.make_revert(v.fBuffer, v.fBuffersize));
  EXPECT_NE(undo.buf.data(), v.fBuffer);
  EXPECT_EQ(undo.buf.size(), 2);
}

}  // namespace
}  // namespace qelp
