// SPDX-License-Identifier: MIT
#include "core/fatal.h"

#include <atomic>
#include <string>

namespace qelp {
namespace {

// Keeps one process-wide handler in an atomic pointer, so threads may set and read it without a
// lock; a failure calls it, then throws if it returns.
std::atomic<FatalHandler> installed{nullptr};

}  // namespace

FatalError::FatalError(int status)
    : std::runtime_error("fatal error, exit status " + std::to_string(status)), status_(status) {}

void setFatalHandler(FatalHandler handler) { installed.store(handler, std::memory_order_release); }

void fatal(int status) {
  if (const FatalHandler handler = installed.load(std::memory_order_acquire)) handler(status);
  throw FatalError(status);
}

}  // namespace qelp
