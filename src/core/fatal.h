// SPDX-License-Identifier: MIT
#pragma once
// The end of the process after a failure the program cannot go on from.
//
// Library code reports such a failure (its line, its alert) and then hands
// the exit status here; it never ends the process itself. The program's main
// decides how the process ends: the window and qelp-batch install a handler
// that exits with the status. Without one (tests, measurements), the failure
// is thrown as a FatalError.

#include <stdexcept>

namespace qelp {

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(int status);
  int status() const { return status_; }

 private:
  int status_;
};

// Called with the exit status; expected not to return.
using FatalHandler = void (*)(int status);

// Installs the handler (main, before anything may fail); nullptr removes it.
void setFatalHandler(FatalHandler handler);

// Calls the installed handler with status; throws FatalError(status) when
// there is none or it returns.
[[noreturn]] void fatal(int status);

}  // namespace qelp
