// SPDX-License-Identifier: MIT
#pragma once
// The report for a failed platform call: a line on standard error, the
// critical alert, and the end of the process through core/fatal.h, which
// the program's main carries out.

#include <cstdint>
#include <string>
#include <string_view>

namespace qelp {

// The code text of a status: its four bytes, most significant first, in
// single quotes when all four are printable ('fmt?'), otherwise the status in
// signed decimal (-50).
std::string errorCodeText(int32_t status);

// "operation (code)\nApplication will quit".
std::string fatalErrorMessage(int32_t status, std::string_view operation);

// Returns at once when status is 0. Otherwise prints "Error: operation (code)"
// on standard error and the message on the diagnostic log, shows the critical
// alert titled "QELP: Error:" and, once it is dismissed, calls fatal(1): the
// handler main installs ends the process with status 1 (without one, the
// FatalError is thrown).
void CheckError(int32_t status, std::string_view operation);

// The same report for a failure the program survives: the line on standard
// error and the alert with "operation (code)", then it returns. Nothing happens
// when status is 0.
void ReportError(int32_t status, std::string_view operation);

}  // namespace qelp
