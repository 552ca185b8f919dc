#include "commands/command_log.h"

#include "core/log.h"
#include "dsp/resampler.h"

namespace qelp {

void logCommandStart(const Command& params, int64_t length, double R) {
  if (const auto* resample = std::get_if<ResampleParams>(&params)) {
    const int64_t m = resampledLength(length, resample->factor);
    const double Rr = R * static_cast<double>(resample->factor);
    logf("resample: %lld samples to %lld samples\n", static_cast<long long>(length),
         static_cast<long long>(m));
    logf("resample: knots 0 .. %.9g s, points 0 .. %.9g s\n", static_cast<double>(length - 1) / R,
         static_cast<double>(m - 1) / Rr);
  } else if (const auto* hd = std::get_if<HdParams>(&params)) {
    if (hd->two) logf("TWO\n");
    if (hd->four) logf("FOUR\n");
  }
}

}  // namespace qelp
