// SPDX-License-Identifier: MIT
#pragma once
// Temporary files that a fatal signal must not leave behind. A replacement
// remembers its temporary file while it is being written; the handlers that
// qelp-batch installs remove whatever is remembered and then let the signal
// end the process as if it had never been caught.
//
// The remembered paths live in fixed buffers: a signal handler may not
// allocate or lock, only read them and call unlink.

namespace qelp {

// Remembers `path` until forgetTemporary(slot). Returns the slot, or -1 when
// every slot is taken or the path is too long to hold (the file is then only
// removed by its owner, as before a signal could strike).
int rememberTemporary(const char* path);
void forgetTemporary(int slot);

// Handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE. A signal that is ignored
// when they are installed (nohup's SIGHUP) stays ignored.
void removeTemporariesOnFatalSignals();

}  // namespace qelp
