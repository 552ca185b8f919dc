// SPDX-License-Identifier: MIT
#include "commands/command_compute.h"

#include <new>
#include <optional>
#include <utility>

#include "core/huge_pages.h"
#include "core/op_result.h"
#include "dsp/amplitude.h"
#include "dsp/finite_scan.h"
#include "dsp/gain.h"
#include "dsp/harmonic.h"
#include "dsp/phase_modulation.h"
#include "dsp/resampler.h"
#include "dsp/sideband.h"

namespace qelp {
namespace {

std::string reasonFor(DspStatus status) {
  switch (status) {
    case DspStatus::outOfMemory:
      return kOutOfMemory;
    case DspStatus::ok:
    case DspStatus::cancelled:
      return {};
    case DspStatus::silent:
      return "The sound is silent: it has no level to scale to.";
    case DspStatus::unmeasurable:
      return "The sound is too short or too quiet to measure its loudness: it needs at least "
             "0.4 s above -70 LUFS.";
    case DspStatus::notFinite:
      return "The result would not be finite: the sound would be too loud for 32-bit floats.";
    case DspStatus::badRate:
      return "The loudness cannot be measured at this rate.";
    case DspStatus::zeroPivot:
    case DspStatus::outOfRange:
    case DspStatus::tooFewKnots:
      break;
  }
  return "The spline through these samples cannot be computed.";
}

// The output length of each command.
int64_t outputLength(const ResampleParams& p, int64_t n) {
  return resampledLength(n, p.factor);
}
template <typename P>
int64_t outputLength(const P&, int64_t n) {
  return n;
}

DspStatus run(const ResampleParams& p, std::span<const float> in, std::span<float> out, double R,
              HilbertHistory&, const WorkControl& control) {
  return resampleKernel(in, R, p.factor, out, 0, control);
}
DspStatus run(const AmParams& p, std::span<const float> in, std::span<float> out, double R,
              HilbertHistory&, const WorkControl& control) {
  return amKernel(in, out, R, p.carrier, p.index, 0, control);
}
DspStatus run(const SidebandParams& p, std::span<const float> in, std::span<float> out, double R,
              HilbertHistory& history, const WorkControl& control) {
  return ssbmKernel(in, out, R, history, p.upper, p.carrier, p.index, 0, control);
}
DspStatus run(const PmParams& p, std::span<const float> in, std::span<float> out, double R,
              HilbertHistory&, const WorkControl& control) {
  return pmKernel(in, out, R, p.carrier, p.index, p.envRate, 0, control);
}
DspStatus run(const GainParams& p, std::span<const float> in, std::span<float> out, double R,
              HilbertHistory&, const WorkControl& control) {
  return gainKernel(in, out, R, p.mode, static_cast<double>(p.value), 0, control);
}
DspStatus run(const HdParams& p, std::span<const float> in, std::span<float> out, double,
              HilbertHistory&, const WorkControl& control) {
  return hdKernel(in, out, p, 0, control);
}

// Whether a finished result may replace the sound. The kernels run on any
// finite input, and some entries carry it past the floats (an AM index of
// 1e10 on a loud sound, a harmonic mix of 1e38, a PM index whose phase
// overflows): rather than a bound on each entry, which would need the sound's
// peak, the result is looked at. The light kernels (gain, AM, PM) note their
// non-finite samples as they write them and say notFinite themselves, where
// a second pass would cost them a tenth of their time; the heavy ones
// (spline, sideband, harmonic distortion) get one scan of their result.
template <typename P>
bool resultFinite(const P&, std::span<const float> out) {
  return allFinite(out);
}
bool resultFinite(const GainParams&, std::span<const float>) {
  return true;
}
bool resultFinite(const AmParams&, std::span<const float>) {
  return true;
}
bool resultFinite(const PmParams&, std::span<const float>) {
  return true;
}

// The gain says what is too loud; the other operations' entries are what
// take the sound past the floats.
template <typename P>
std::string notFiniteReason(const P&) {
  return kResultNotFinite;
}
std::string notFiniteReason(const GainParams&) {
  return reasonFor(DspStatus::notFinite);
}

template <typename P>
Computed computeWith(const P& p, std::span<const float> input, double R,
                     const HilbertHistory& history, const WorkControl& control) {
  Computed result;
  result.history = history;
  try {
    const int64_t length = outputLength(p, static_cast<int64_t>(input.size()));
    std::optional<SampleBlock> block = SampleBlock::allocate(length);
    if (!block) {
      result.reason = kOutOfMemory;
      return result;
    }
    adviseHugePages(block->data(), static_cast<size_t>(length) * sizeof(float));
    // The kernel writes the copy; the caller's history changes only through
    // a commit of a finished run.
    HilbertHistory working = history;
    const DspStatus status = run(p, input, block->samples(), R, working, control);
    if (status == DspStatus::cancelled) {
      result.status = ComputeStatus::cancelled;
      return result;
    }
    if (status != DspStatus::ok) {
      result.reason = status == DspStatus::notFinite ? notFiniteReason(p) : reasonFor(status);
      return result;
    }
    if (!resultFinite(p, block->samples())) {
      result.reason = kResultNotFinite;
      return result;
    }
    result.status = ComputeStatus::done;
    result.block = std::move(*block);
    result.history = working;
  } catch (const std::bad_alloc&) {
    result = Computed{ComputeStatus::refused, kOutOfMemory, {}, history};
  }
  return result;
}

Computed computeWith(const RevertParams&, std::span<const float>, double,
                     const HilbertHistory& history, const WorkControl&) {
  return Computed{ComputeStatus::refused, "A revert computes nothing.", {}, history};
}

}  // namespace

Computed compute(std::span<const float> input, double R, const Command& params,
                 const HilbertHistory& history, const WorkControl& control) {
  return std::visit([&](const auto& p) { return computeWith(p, input, R, history, control); },
                    params);
}

}  // namespace qelp
