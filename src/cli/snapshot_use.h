// SPDX-License-Identifier: MIT
#pragma once
// Which steps of a qelp-batch plan need the revert snapshot.
//
// Every operation that runs replaces the snapshot, and only a revert reads
// it, so a plan is known in full before it starts: an operation whose
// snapshot no revert can read before the next operation replaces it need
// not copy the buffer at all (the window, which cannot know what comes next,
// always takes it).

#include <cstddef>
#include <vector>

#include "cli/batch_plan.h"

namespace qelp::batch {

// True when the step, as the plan states it, runs an operation (and so
// replaces the snapshot): a command whose entries pass their checks (a
// resample; am, lsb, usb and pm with valid entries; hd with a harmonic
// chosen). A batch run's buffer is never empty after its
// load, so no operation skips for want of samples.
bool replacesSnapshot(const Step& step);

// True when the snapshot held after steps[k] (taken by it, or exchanged by a
// revert) can be read: a revert comes later, before any step that replaces it.
bool snapshotReadLater(const std::vector<Step>& steps, size_t k);

}  // namespace qelp::batch
