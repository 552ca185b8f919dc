// SPDX-License-Identifier: MIT
#pragma once
// What the sound in the buffer is, and what the revert snapshot is: the file
// each came from, whether normalize scaled it when it was loaded, and where it
// stands against the last operation. The title and the status line are read
// from here, so they follow the sound the buffer holds: a revert exchanges the
// two descriptions exactly as it exchanges the two buffers.
//
// No Qt, so it is tested without a display. The window tells it every change
// (loads, operations, reverts, saves) and asks it whether a change is unsaved.

#include <string>

namespace qelp {

struct SoundIdentity {
  enum class Stage {
    None,    // no sound
    Loaded,  // as the file gave it
    After,   // the result of `operation`
    Before,  // the sound `operation` was run on
    Saved,   // as written to `name`
    Recovered,  // the copy a previous run kept of its unsaved sound from `name`
  };
  std::string name;  // the file's name (no folder); empty when it has none
  bool normalized = false;
  Stage stage = Stage::None;
  std::string operation;  // the operation's label, for After and Before

  // "as loaded", "after <operation>", "before <operation>", "as saved",
  // "recovered", or empty for no sound.
  std::string holds() const;
};

class SoundHistory {
 public:
  const SoundIdentity& current() const { return current_; }
  const SoundIdentity& snapshot() const { return snapshot_; }
  // A change since the last load or save.
  bool unsaved() const { return unsaved_; }

  // A new sound from a file; the snapshot stays what it was.
  void loaded(std::string name, bool normalized);
  // Normalize scaled the sound that stayed when a load brought none.
  void normalizedInPlace();
  // The snapshot was taken and the operation `label` changed the sound.
  void operated(std::string label);
  // The snapshot was taken but the operation left the sound as it was.
  void snapshotTaken();
  // The sound and the snapshot were exchanged.
  void reverted();
  // A previous run's unsaved sound, from the file `name`, came back: unsaved
  // until it is saved.
  void recovered(std::string name);
  // The sound was written to the file `name`.
  void saved(std::string name);
  // No sound (start-up, or a load that left none).
  void cleared();

 private:
  SoundIdentity current_;
  SoundIdentity snapshot_;
  bool unsaved_ = false;
};

}  // namespace qelp
