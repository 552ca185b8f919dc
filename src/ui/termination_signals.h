// SPDX-License-Identifier: MIT
#pragma once
// SIGTERM and SIGHUP in the window: the handler only writes the signal's
// number to a pipe, which the event loop watches, so that the window may
// write the recovery copy of an unsaved sound before it ends. The end itself
// is endWithSignal: the temporary files of a save in flight are removed and
// the process ends with the signal's own status, as if it had not been caught.

namespace qelp {

// Installs the handlers (a signal that is ignored now, nohup's SIGHUP, stays
// ignored) and returns the pipe's read end, or -1 when no pipe could be
// made. Once per process; later calls return the same descriptor.
int watchTerminationSignals();

// Reads one signal number from the descriptor; 0 when there is none.
int takeTerminationSignal(int fd);

// Ends the process with `signal` (the handlers of files/temporary_cleanup.h
// remove what a save in flight left).
[[noreturn]] void endWithSignal(int signal);

}  // namespace qelp
