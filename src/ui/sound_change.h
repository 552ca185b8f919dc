// SPDX-License-Identifier: MIT
#pragma once
// What just happened to the buffer or the snapshot, as the window's one hook
// (AppDelegate::soundChanged) is told it.

#include <string>
#include <utility>

namespace qelp {

struct SoundChange {
  enum class Kind {
    Unchanged,   // nothing changed (a refusal after soundWillChange)
    Loaded,      // a load published a new sound from the file `name`
    Normalized,  // a load brought none, and normalize may have rescaled the one that stayed
    Operation,   // the snapshot was retaken; the operation `label` ran (it may have failed)
    Reverted,    // the buffer and the snapshot were exchanged
    Cleared,     // the buffer was emptied
    Recovered,   // the copy a previous run kept of its unsaved sound from `name` was published
  };
  Kind kind = Kind::Unchanged;
  std::string name;         // Loaded: the file's name without its folder
  bool normalized = false;  // Loaded: normalize scaled the samples
  std::string label;        // Operation

  static SoundChange unchanged() { return {}; }
  static SoundChange loaded(std::string name, bool normalized) {
    return {Kind::Loaded, std::move(name), normalized, {}};
  }
  static SoundChange normalizedInPlace() { return {Kind::Normalized, {}, true, {}}; }
  static SoundChange operation(std::string label) {
    return {Kind::Operation, {}, false, std::move(label)};
  }
  static SoundChange reverted() { return {Kind::Reverted, {}, false, {}}; }
  static SoundChange recovered(std::string name) {
    return {Kind::Recovered, std::move(name), false, {}};
  }
  static SoundChange cleared() { return {Kind::Cleared, {}, false, {}}; }
};

}  // namespace qelp
