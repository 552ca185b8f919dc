#pragma once
// Runs a parsed qelp-batch plan: load, steps, output.

#include "cli/batch_plan.h"

namespace qelp::batch {

enum ExitStatus { kExitDone = 0, kExitFailed = 1, kExitUsage = 2 };

// Returns the process exit status. Messages go to standard error.
int runPlan(const Plan& plan);

}  // namespace qelp::batch
