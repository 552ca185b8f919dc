// SPDX-License-Identifier: MIT
// Any bytes as a qelp-batch command line, split into arguments at NUL bytes:
// parsing never throws, a refusal always says why, and a plan holds only
// numbers the steps can use, so that no step meets a NaN, an infinity or a
// rate the files cannot store. Each argument read as a number field is
// finite too, whichever decimal separator the user has.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch_plan.h"
#include "core/number_text.h"
#include "core/rate_rules.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

bool usable(double value) { return std::isfinite(value); }

void checkStep(const qelp::batch::Step& step) {
  using qelp::batch::StepKind;
  require(!step.name.empty());
  switch (step.kind) {
    case StepKind::Resample:
      require(usable(step.factor) && step.factor > 0.0f);
      break;
    case StepKind::Pm:
      require(usable(step.envRate));
      [[fallthrough]];
    case StepKind::Am:
    case StepKind::Lsb:
    case StepKind::Usb:
      require(usable(step.carrier) && step.carrier > 0.0f);
      require(usable(step.index) && step.index >= 0.0f);
      break;
    case StepKind::Hd:
      require(usable(step.hd.hpfSlope) && usable(step.hd.mix) && usable(step.hd.knee) &&
              usable(step.hd.comp));
      require(step.hd.hpMode >= 0 && step.hd.hpMode <= 2);
      break;
    case StepKind::Revert:
      break;
    case StepKind::Play:
      if (step.seconds) require(usable(*step.seconds) && *step.seconds >= 0.0);
      break;
  }
}

void checkPlan(const qelp::batch::Plan& plan) {
  if (plan.rate) {
    require(!qelp::rateProblem(*plan.rate));
    require(*plan.rate == std::trunc(*plan.rate));
  }
  if (plan.help || plan.version) return;
  for (const qelp::batch::Step& step : plan.steps) checkStep(step);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  size_t at = 0;
  while (at <= bytes.size() && !bytes.empty()) {
    const size_t end = std::min(bytes.find('\0', at), bytes.size());
    args.emplace_back(bytes.substr(at, end - at));
    at = end + 1;
  }

  try {
    const qelp::batch::ParseResult result = qelp::batch::parseCommandLine(args);
    if (result.plan) {
      checkPlan(*result.plan);
    } else {
      require(!result.error.empty());
    }
    for (const std::string& arg : args) {
      require(usable(qelp::readFieldNumber<double>(arg)));
      require(usable(qelp::readFieldNumber<float>(arg, ",")));
    }
  } catch (const std::exception&) {
    std::abort();
  }
  return 0;
}
