// SPDX-License-Identifier: MIT
#include "dsp/operations.h"

#include <cmath>
#include <span>
#include <utility>

#include "commands/command_check.h"
#include "commands/command_commit.h"
#include "commands/command_compute.h"
#include "commands/command_log.h"
#include "core/log.h"

namespace qelp {
namespace {

// The sound limits of the command, then compute and publish; the snapshot and
// the entry rules stay with the caller.
OpResult runOnBuffer(AppState& app, const Command& params) {
  const BufferView view = app.current();
  // Limits come first: a command that does not run returns the check's own result before anything
  // is logged or computed.
  const Checked checked = checkSound(params, view.fBuffersize, app.R);
  if (!checked.runs()) return checked.result();
  logCommandStart(params, view.fBuffersize, app.R);
  Computed computed =
      compute(std::span<const float>(view.fBuffer, static_cast<size_t>(view.fBuffersize)), app.R,
              params, app.hilbert_xv);
  // The buffer and hilbert_xv reach publish only after this test, so a refused computation
  // publishes nothing.
  if (!computed.done()) return OpResult::refused(computed.reason);
  publish(std::move(computed), app.buffer, app.hilbert_xv);
  return OpResult::done();
}

}  // namespace

OpResult canResample(const AppState& app, float r) {
  const Checked checked = checkSound(ResampleParams{r}, app.fBuffersize(), app.R);
  // Tests for refused rather than runs(), so a verdict that neither runs nor refuses goes on to
  // the rate test.
  if (checked.verdict == Verdict::refused) return checked.result();
  // An empty buffer passes the limits, not an unknown rate.
  if (!(std::isfinite(app.R) && app.R > 0.0)) return OpResult::refused(kNoRate);
  return OpResult::done();
}

OpResult resampleBuffer(AppState& app, float r) {
  // Answered before the limits and the rate are looked at, so an empty buffer succeeds even when
  // app.R is unusable.
  if (app.fBuffersize() == 0) {
    logf("Nothing to resample\n");
    return OpResult::done();
  }
  // canResample adds an explicit rate test; runOnBuffer then calls checkSound again with the same
  // factor.
  if (OpResult allowed = canResample(app, r); !allowed) return allowed;
  return runOnBuffer(app, ResampleParams{r});
}

// The parameter type picks the operation: AmParams converts to the Command that the check, the log
// and compute all receive.
OpResult amBuffer(AppState& app, float carrier, float index) {
  return runOnBuffer(app, AmParams{carrier, index});
}

OpResult ssbmBuffer(AppState& app, bool upper, float carrier, float index) {
  return runOnBuffer(app, SidebandParams{upper, carrier, index});
}

OpResult pmBuffer(AppState& app, float carrier, float index, float envRate) {
  return runOnBuffer(app, PmParams{carrier, index, envRate});
}

// HdParams itself converts to a Command, so the caller's settings pass through unchanged.
OpResult hd(AppState& app, const HdParams& params) {
  return runOnBuffer(app, params);
}

}  // namespace qelp
