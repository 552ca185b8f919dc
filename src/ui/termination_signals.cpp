// SPDX-License-Identifier: MIT
#include "ui/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "files/temporary_cleanup.h"

namespace qelp {
namespace {

int pipeEnds[2] = {-1, -1};

extern "C" void noteTerminationSignal(int signal) {
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // Non-blocking: a full pipe already holds a request to end.
  [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &number, 1);
  errno = savedErrno;
}

}  // namespace

int watchTerminationSignals() {
  if (pipeEnds[0] >= 0) return pipeEnds[0];
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipeEnds[0] = pipeEnds[1] = -1;
    return -1;
  }
  for (const int signal : {SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = noteTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
  }
  return pipeEnds[0];
}

int takeTerminationSignal(int fd) {
  unsigned char number = 0;
  const ssize_t n = ::read(fd, &number, 1);
  return n == 1 ? number : 0;
}

void endWithSignal(int signal) {
  // Their handlers replace ours, remove the temporaries and end the process
  // with the signal's default action.
  removeTemporariesOnFatalSignals();
  ::raise(signal);
  // Ignored when it was raised (it was not ignored when the handler was set).
  std::_Exit(128 + signal);
}

}  // namespace qelp
