// SPDX-License-Identifier: MIT
// qelp-batch: the qelp engine from the command line.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/batch_plan.h"
#include "cli/batch_run.h"
#include "core/fatal.h"
#include "files/temporary_cleanup.h"

namespace {

// A failure the libraries cannot go on from (core/fatal.h) has been reported:
// the process ends here with its status.
[[noreturn]] void exitOnFatalError(int status) {
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  qelp::setFatalHandler(&exitOnFatalError);
  using namespace qelp::batch;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParseResult parsed = parseCommandLine(args);
  if (!parsed.plan) {
    std::fprintf(stderr, "qelp-batch: %s\nTry 'qelp-batch --help' for more information.\n",
                 parsed.error.c_str());
    return kExitUsage;
  }
  if (parsed.plan->help) {
    std::fputs(kUsage, stdout);
    return kExitDone;
  }
  if (parsed.plan->version) {
    std::printf("qelp-batch %s\n", QELP_VERSION);
    return kExitDone;
  }
  // An interrupted run leaves no half-written temporary file beside its
  // output, and still ends with the signal's status.
  qelp::removeTemporariesOnFatalSignals();
  return runPlan(*parsed.plan);
}
