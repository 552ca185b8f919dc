#include "dsp/operations.h"

#include <charconv>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/huge_pages.h"
#include "core/log.h"
#include "core/sample_block.h"
#include "dsp/amplitude.h"
#include "dsp/phase_modulation.h"
#include "dsp/resampler.h"
#include "dsp/sideband.h"

namespace qelp {
namespace {

// A number as a message shows it, the same in every locale.
std::string shortest(double value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

OpResult refusedFor(DspStatus status) {
  switch (status) {
    case DspStatus::ok:
      return OpResult::done();
    case DspStatus::outOfMemory:
      return OpResult::refused(kOutOfMemory);
    case DspStatus::zeroPivot:
    case DspStatus::outOfRange:
    case DspStatus::tooFewKnots:
      break;
  }
  return OpResult::refused("The spline through these samples cannot be computed.");
}

bool rateKnown(const AppState& app) {
  return std::isfinite(app.R) && app.R > 0.0;
}

const char* const kNoRate = "The sample rate is not known.";

// Runs `kernel(input, output)` into a fresh block of `length` samples and
// publishes it; the published buffer is never written.
template <typename Kernel>
OpResult publishNew(AppState& app, int64_t length, Kernel&& kernel) {
  try {
    const BufferView view = app.current();
    std::optional<SampleBlock> block = SampleBlock::allocate(length);
    if (!block) return OpResult::refused(kOutOfMemory);
    adviseHugePages(block->data(), static_cast<size_t>(length) * sizeof(float));
    const DspStatus status =
        kernel(std::span<const float>(view.fBuffer, static_cast<size_t>(view.fBuffersize)),
               block->samples());
    if (status != DspStatus::ok) return refusedFor(status);
    app.buffer.replace(std::move(*block));
    return OpResult::done();
  } catch (const std::bad_alloc&) {
    return OpResult::refused(kOutOfMemory);
  }
}

// What the three modulations check before they run: entries that are
// numbers, a sound, a known rate. nullopt when the kernel should run.
std::optional<OpResult> modulationGate(const AppState& app, float carrier, float index) {
  if (!std::isfinite(carrier) || !std::isfinite(index)) {
    return OpResult::refused("The carrier frequency and the index must be numbers.");
  }
  if (app.fBuffersize() == 0) return OpResult::done();
  if (!rateKnown(app)) return OpResult::refused(kNoRate);
  return std::nullopt;
}

}  // namespace

OpResult canResample(const AppState& app, float r) {
  switch (checkResampleLimits(app.fBuffersize(), r)) {
    case ResampleLimit::ok:
    case ResampleLimit::empty:
      break;
    case ResampleLimit::tooFewSamples:
      return OpResult::refused("Resampling needs a sound of at least 4 samples.");
    case ResampleLimit::badFactor:
      return OpResult::refused("The resampling factor must be a number above 0.");
    case ResampleLimit::tooShort:
      return OpResult::refused(
          "The resampling factor is too small for this sound: nothing would be left.");
    case ResampleLimit::tooLong:
      return OpResult::refused("The resampled sound would be too long.");
  }
  if (!rateKnown(app)) return OpResult::refused(kNoRate);
  return OpResult::done();
}

OpResult resampleBuffer(AppState& app, float r) {
  const int64_t N = app.fBuffersize();
  if (N == 0) {
    logf("Nothing to resample\n");
    return OpResult::done();
  }
  if (OpResult check = canResample(app, r); !check) return check;
  const int64_t m = resampledLength(N, r);
  const double Rr = app.R * static_cast<double>(r);
  logf("resample: %lld samples to %lld samples\n", static_cast<long long>(N),
       static_cast<long long>(m));
  logf("resample: knots 0 .. %.9g s, points 0 .. %.9g s\n", static_cast<double>(N - 1) / app.R,
       static_cast<double>(m - 1) / Rr);
  return publishNew(app, m, [&](std::span<const float> in, std::span<float> out) {
    return resampleKernel(in, app.R, r, out);
  });
}

OpResult amBuffer(AppState& app, float carrier, float index) {
  if (auto stop = modulationGate(app, carrier, index)) return *stop;
  return publishNew(app, app.fBuffersize(), [&](std::span<const float> in, std::span<float> out) {
    amKernel(in, out, app.R, carrier, index);
    return DspStatus::ok;
  });
}

OpResult ssbmBuffer(AppState& app, bool upper, float carrier, float index) {
  if (auto stop = modulationGate(app, carrier, index)) return *stop;
  return publishNew(app, app.fBuffersize(), [&](std::span<const float> in, std::span<float> out) {
    return ssbmKernel(in, out, app.R, app.hilbert_xv, upper, carrier, index);
  });
}

OpResult pmBuffer(AppState& app, float carrier, float index, float envRate) {
  if (auto stop = modulationGate(app, carrier, index)) return *stop;
  if (envelopeSegmentLength(app.R, envRate) < 1) {
    // One envelope point every R / envRate samples: with a good envelope rate
    // that is less than one sample only when the run's rate is that low.
    if (!(envRate >= 4.0f && envRate <= 32.0f)) {
      return OpResult::refused("The envelope rate must be a number from 4 to 32 Hz.");
    }
    return OpResult::refused("The rate of " + shortest(app.R) +
                             " Hz is too low for an envelope rate of " +
                             shortest(static_cast<double>(envRate)) + " Hz.");
  }
  return publishNew(app, app.fBuffersize(), [&](std::span<const float> in, std::span<float> out) {
    return pmKernel(in, out, app.R, carrier, index, envRate);
  });
}

OpResult hd(AppState& app, const HdParams& params) {
  if (!std::isfinite(params.hpfSlope) || !std::isfinite(params.mix) ||
      !std::isfinite(params.knee) || !std::isfinite(params.comp)) {
    return OpResult::refused("The slope, mix, knee and compression must be numbers.");
  }
  const int64_t N = app.fBuffersize();
  if (N == 0) return OpResult::done();
  if (params.two) logf("TWO\n");
  if (params.four) logf("FOUR\n");
  return publishNew(app, N, [&](std::span<const float> in, std::span<float> out) {
    return hdKernel(in, out, params);
  });
}

}  // namespace qelp
