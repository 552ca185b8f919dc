// SPDX-License-Identifier: MIT
#include "ui/sound_history.h"

#include <utility>

namespace qelp {

// Empty for no sound; otherwise a phrase for the stage, such as "after Resample, factor 2".
std::string SoundIdentity::holds() const {
  switch (stage) {
    case Stage::None:
      return {};
    case Stage::Loaded:
      return "as loaded";
    case Stage::After:
      return "after " + operation;
    case Stage::Before:
      return "before " + operation;
    case Stage::Saved:
      return "as saved";
    case Stage::Recovered:
      return "recovered";
  }
  return {};
}

void SoundHistory::loaded(std::string name, bool normalized) {
  current_ = {std::move(name), normalized, SoundIdentity::Stage::Loaded, {}};
  unsaved_ = false;
}

void SoundHistory::normalizedInPlace() {
  // With no sound there is nothing to rescale, so nothing becomes unsaved.
  if (current_.stage == SoundIdentity::Stage::None) return;
  current_.normalized = true;
  unsaved_ = true;
}

// From a loaded sound, the label "X" leaves the snapshot at "before X" and the current sound at
// "after X".
void SoundHistory::operated(std::string label) {
  // The snapshot is a copy of the sound as it was: same file, same scaling.
  snapshot_ = current_;
  snapshot_.stage = SoundIdentity::Stage::Before;
  // Copied here because the label is moved away below.
  snapshot_.operation = label;
  current_.stage = SoundIdentity::Stage::After;
  current_.operation = std::move(label);
  unsaved_ = true;
}

void SoundHistory::snapshotTaken() {
  snapshot_ = current_;
}

// A second call swaps the two back, yet the sound still counts as unsaved.
void SoundHistory::reverted() {
  std::swap(current_, snapshot_);
  unsaved_ = true;
}

void SoundHistory::recovered(std::string name) {
  current_ = {std::move(name), false, SoundIdentity::Stage::Recovered, {}};
  unsaved_ = true;
}

// The normalized flag and the snapshot stay as they were, so a revert after a save still finds the
// earlier identity.
void SoundHistory::saved(std::string name) {
  current_.name = std::move(name);
  current_.stage = SoundIdentity::Stage::Saved;
  current_.operation.clear();
  unsaved_ = false;
}

void SoundHistory::cleared() {
  current_ = {};
  unsaved_ = false;
}

}  // namespace qelp
