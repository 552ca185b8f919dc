// SPDX-License-Identifier: MIT
#pragma once
// RtAudio writes some of its lines straight to std::cerr, from
// its own threads too ("running realtime scheduling" when a stream's
// thread starts, a JACK server's shutdown of the client). Those lines belong
// in the diagnostic log, which shows them under --verbose.

namespace qelp {

// From the first call on, for the life of the process, every line written to
// std::cerr, and libjack's messages, go to the log at debug level instead. Nothing of this program
// writes to std::cerr itself.
void sendLibraryMessagesToLog();

}  // namespace qelp
