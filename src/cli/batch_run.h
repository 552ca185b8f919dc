// SPDX-License-Identifier: MIT
#pragma once
// Runs a parsed qelp-batch plan: load, steps, output.

#include "cli/batch_plan.h"

namespace qelp::batch {

enum ExitStatus { kExitDone = 0, kExitFailed = 1, kExitUsage = 2 };

// What a run did beyond its result, for the tests.
struct RunStats {
  int snapshotsTaken = 0;  // sounds kept as the snapshot for a later revert
};

// Returns the process exit status. Messages go to standard error.
int runPlan(const Plan& plan, RunStats* stats = nullptr);

}  // namespace qelp::batch
