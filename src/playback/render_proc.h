// SPDX-License-Identifier: MIT
#pragma once
// The render callback: one call per device buffer on the audio thread.
//
// It allocates nothing, takes no lock it would wait for, makes no system call
// and prints nothing: what it asks of the main thread (meter refreshes, the
// meter and title resets, its diagnostic lines) goes into `requests`.

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "core/buffer_publisher.h"
#include "playback/buffer_player.h"
#include "playback/output_unit.h"
#include "playback/render_kernels.h"
#include "playback/render_requests.h"

namespace qelp {

// All the render call sees of the process-wide state: the published buffer
// (read under a ReadGuard) and the two atomics it keeps up to date. Nothing
// else of AppState is within its reach, so nothing else needs to be safe for
// it to read.
struct RenderShared {
  const BufferPublisher& buffer;
  std::atomic<float>& value;          // the meter value
  std::atomic<int64_t>& totalFrames;  // frames rendered since the last start
};
// Stored at every call: neither may fall back to a lock.
static_assert(std::remove_reference_t<decltype(RenderShared::value)>::is_always_lock_free);
static_assert(std::remove_reference_t<decltype(RenderShared::totalFrames)>::is_always_lock_free);

struct RenderContext {
  RenderShared shared;
  BufferPlayer& player;
  OutputUnit* unit = nullptr;
  RenderRequestQueue& requests;
  // Chosen again by each start request, under the render lock; read only
  // while the render call holds it.
  RenderKernels kernels = renderKernels();
};

// inRefCon is the RenderContext; ioData receives inNumberFrames floats.
// Returns 0 in every case.
int32_t MFloatBufRenderProc(void* inRefCon, float* ioData, uint32_t inNumberFrames);

}  // namespace qelp
