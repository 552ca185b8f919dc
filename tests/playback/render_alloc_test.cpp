// SPDX-License-Identifier: MIT
// The render callback allocates nothing. This binary replaces malloc and the
// global operator new, and counts the calls made while a render call runs on
// the render thread.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/sample_block.h"
#include "playback/output_unit.h"
#include "playback/playback.h"

namespace {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);

MallocFn realMalloc = nullptr;
CallocFn realCalloc = nullptr;
ReallocFn realRealloc = nullptr;
FreeFn realFree = nullptr;
bool resolving = false;

// dlsym may allocate while it looks the real functions up; those few early
// requests come from here and are never freed.
alignas(16) char bootstrap[16384];
size_t bootstrapUsed = 0;

bool inBootstrap(const void* p) {
  return p >= static_cast<const void*>(bootstrap) &&
         p < static_cast<const void*>(bootstrap + sizeof bootstrap);
}

void* bootstrapAlloc(size_t n) {
  const size_t rounded = (n + 15) & ~size_t{15};
  if (bootstrapUsed + rounded > sizeof bootstrap) return nullptr;
  void* p = bootstrap + bootstrapUsed;
  bootstrapUsed += rounded;
  return p;
}

void resolve() {
  resolving = true;
  realMalloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
  realCalloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
  realRealloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
  realFree = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
  resolving = false;
}

thread_local bool counting = false;
std::atomic<long> countedAllocations{0};

void note() {
  if (counting) countedAllocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

extern "C" void* malloc(size_t n) {
  if (realMalloc == nullptr) {
    if (resolving) return bootstrapAlloc(n);
    resolve();
  }
  note();
  return realMalloc(n);
}

extern "C" void* calloc(size_t count, size_t n) {
  if (realCalloc == nullptr) {
    if (resolving) return bootstrapAlloc(count * n);  // static storage is zero
    resolve();
  }
  note();
  return realCalloc(count, n);
}

extern "C" void* realloc(void* p, size_t n) {
  if (realRealloc == nullptr) resolve();
  note();
  if (inBootstrap(p)) {
    void* fresh = realMalloc(n);
    if (fresh != nullptr) std::memcpy(fresh, p, n);
    return fresh;
  }
  return realRealloc(p, n);
}

extern "C" void free(void* p) {
  if (p == nullptr || inBootstrap(p)) return;
  if (realFree == nullptr) resolve();
  realFree(p);
}

void* operator new(size_t n) {
  if (void* p = malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  return malloc(n == 0 ? 1 : n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  return malloc(n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept {
  free(p);
}
void operator delete[](void* p) noexcept {
  free(p);
}
void operator delete(void* p, size_t) noexcept {
  free(p);
}
void operator delete[](void* p, size_t) noexcept {
  free(p);
}

namespace qelp {
namespace {

constexpr uint32_t N = 64;

struct Ignore final : PlayerDelegate {
  void updateValue(float) override {}
  void resetMeter() override {}
  void resetPlayTitle() override {}
  void midiNoteOn() override {}
};

TEST(RenderAllocation, HookCountsAllocationsOnTheCountingThread) {
  // Called through a pointer the compiler cannot see through: a known
  // malloc may otherwise be moved past the flag or dropped altogether.
  void* (*volatile allocate)(size_t) = std::malloc;
  counting = true;
  void* volatile p = allocate(24);
  counting = false;
  std::free(p);
  EXPECT_EQ(countedAllocations.exchange(0), 1);
}

TEST(RenderAllocation, NoRenderCallAllocatesInAnyStateOrMode) {
  AppState app;
  auto owned = std::make_unique<ManualOutputUnit>(48000.0, N);
  ManualOutputUnit* unit = owned.get();
  Playback playback(app, std::move(owned));
  playback.CreateAndConnectFpOutputUnit();
  Ignore ignore;
  std::vector<float> sound(50 * N);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = 0.001f * static_cast<float>(i % 800);
  app.buffer.replace(*SampleBlock::copyOf(sound));
  countedAllocations = 0;

  std::thread renderThread([&] {
    auto render = [&](int calls) {
      for (int i = 0; i < calls; ++i) {
        counting = true;
        unit->render(N);
        counting = false;
      }
    };
    playback.qelplay0();
    render(5);  // fade-in, playing
    playback.mfplayer().rmsMode = true;
    render(5);  // RMS
    playback.fbstop0();
    render(5);  // fade-out, idle calls, own stop
    playback.qelplay0();
    render(60);  // plays to the end and runs out
    app.buffer.replace(SampleBlock{});
    playback.qelplay0();  // no buffer: refused
    app.buffer.replace(*SampleBlock::copyOf(sound));
    playback.qelplay0();
    app.buffer.replace(SampleBlock{});
    render(3);  // "Can't access input buffer"
    app.buffer.replace(*SampleBlock::copyOf(sound));
    // Far more requests than the queue holds: the full queue drops them.
    for (int round = 0; round < 200; ++round) {
      if (!playback.mfplayer().isPlaying.load()) playback.qelplay0();
      render(40);
    }
  });
  renderThread.join();
  playback.drainRequests(ignore);
  EXPECT_EQ(countedAllocations.load(), 0);
}

}  // namespace
}  // namespace qelp
