// SPDX-License-Identifier: MIT
#include "playback/render_proc.h"

#include <algorithm>

#include "core/buffer_publisher.h"
#include "playback/render_float_mode.h"
#include "playback/render_kernels.h"

namespace qelp {
namespace {

// A full queue drops the request and counts it (the main thread logs the
// count): the main thread is far behind, and a lost meter refresh is better
// than a render thread that waits.
void post(RenderRequestQueue& q, RenderRequest::Kind kind, float value = 0.0f, int32_t count = 0) {
  q.push(RenderRequest{kind, value, count});
}

class RenderLock {
 public:
  explicit RenderLock(BufferPlayer& player) : player_(player), held_(player.tryLockRender()) {}
  ~RenderLock() {
    if (held_) player_.unlockRender();
  }
  RenderLock(const RenderLock&) = delete;
  RenderLock& operator=(const RenderLock&) = delete;
  bool held() const { return held_; }

 private:
  BufferPlayer& player_;
  bool held_;
};

}  // namespace

int32_t MFloatBufRenderProc(void* inRefCon, float* ioData, uint32_t inNumberFrames) {
  // Denormals flushed on this thread (render_float_mode.h): set at the first
  // call on a thread, only read at the others.
  enterRenderFloatMode();
  auto& ctx = *static_cast<RenderContext*>(inRefCon);
  BufferPlayer& player = ctx.player;
  RenderShared& shared = ctx.shared;
  OutputUnit& unit = *ctx.unit;
  const uint32_t n = inNumberFrames;
  if (n == 0) return 0;

  // Read before anything else, so that a stop this call asks for is tied to
  // the playback it saw.
  const uint64_t claim = unit.claim();
  RenderLock lock(player);
  if (unit.stopRequestedFor(claim) || !lock.held()) {
    // Stopped (the device has not come to rest yet), or a start request is
    // being written right now: silence, and nothing changes.
    renderSilence(ioData, n);
    return 0;
  }

  const BufferPublisher::ReadGuard guard(shared.buffer);
  const BufferView& view = guard.view();
  if (view.fBuffer == nullptr) {
    post(ctx.requests, RenderRequest::kCantAccessBuffer);
    renderSilence(ioData, n);
    return 0;
  }

  // The state is read once: a stop request that arrives during the call
  // takes effect on the next one, as a whole fade-out.
  const int32_t state = player.playState.load(std::memory_order_acquire);
  const bool rmsMode = player.rmsMode.load(std::memory_order_relaxed);
  const double position = player.framePosition.load(std::memory_order_relaxed);
  const int64_t total = shared.totalFrames.load(std::memory_order_relaxed);
  const auto k = static_cast<int64_t>(position);

  // Frames inside the buffer: while the total is below the size, and never
  // past the end of the storage this call sees.
  const int64_t available = std::min(view.fBuffersize - total, view.fBuffersize - k);
  const uint32_t inside =
      available <= 0 ? 0u : static_cast<uint32_t>(std::min<int64_t>(available, n));
  const float* x = view.fBuffer + (inside != 0 ? k : 0);
  switch (state) {
    case kPlaying:
      renderPlaying(x, ioData, inside);
      break;
    case kFadeIn:
      renderFadeIn(x, ioData, inside, n);
      break;
    case kFadeOut:
      renderFadeOut(x, ioData, inside, n);
      break;
    default:
      renderSilence(ioData, inside);
      break;
  }

  const bool ranOut = inside < n;
  if (ranOut) {
    renderSilence(ioData + inside, n - inside);
    // The buffer has run out: playback ends here, whatever was requested
    // during this call, and the unit stops at once.
    shared.value.store(0.0f, std::memory_order_relaxed);
    post(ctx.requests, RenderRequest::kUpdateValue, 0.0f);
    player.playState.store(kIdle, std::memory_order_release);
    player.isPlaying.store(false, std::memory_order_release);
    unit.requestStop(claim);
    // A playback that ends here ends as after a fade-out: the play button
    // shows its idle title again.
    if (state != kIdle) post(ctx.requests, RenderRequest::kResetPlayTitle);
  }

  const float value = rmsMode ? rmsMeterValue(sumOfSquares(ioData, inside), n)
                              : peakOf(ctx.kernels, ioData, inside);
  shared.value.store(value, std::memory_order_relaxed);
  post(ctx.requests, RenderRequest::kUpdateValue, value);

  const int64_t totalAfter = total + n;
  player.framePosition.store(position + static_cast<double>(n), std::memory_order_relaxed);
  shared.totalFrames.store(totalAfter, std::memory_order_relaxed);

  int32_t expected = state;
  switch (ranOut ? static_cast<int32_t>(kIdle) : state) {
    case kIdle: {
      shared.value.store(0.0f, std::memory_order_relaxed);
      const int32_t idle = player.idleCycles.load(std::memory_order_relaxed);
      if (idle > 0) {
        player.idleCycles.store(idle - 1, std::memory_order_relaxed);
        post(ctx.requests, RenderRequest::kIdleCycle, 0.0f, idle - 1);
      } else {
        player.isPlaying.store(false, std::memory_order_release);
        unit.requestStop(claim);
      }
      post(ctx.requests, RenderRequest::kResetMeter);
      shared.value.store(0.0f, std::memory_order_relaxed);
      post(ctx.requests, RenderRequest::kUpdateValue, 0.0f);
      break;
    }
    case kFadeIn:
      player.playState.compare_exchange_strong(expected, kPlaying, std::memory_order_acq_rel);
      break;
    case kPlaying:
      if (view.fBuffersize - totalAfter < 2 * static_cast<int64_t>(n)) {
        player.playState.compare_exchange_strong(expected, kFadeOut, std::memory_order_acq_rel);
      }
      break;
    case kFadeOut:
      // Only a stop request writes 3 besides this thread, so this always
      // succeeds; the exchange keeps the rule that states move by exchange.
      player.playState.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel);
      player.isPlaying.store(false, std::memory_order_release);
      post(ctx.requests, RenderRequest::kResetPlayTitle);
      post(ctx.requests, RenderRequest::kResetMeter);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace qelp
