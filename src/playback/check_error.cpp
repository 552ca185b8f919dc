// SPDX-License-Identifier: MIT
#include "playback/check_error.h"

#include <cstdio>

#include "core/alerts.h"
#include "core/fatal.h"
#include "core/log.h"

namespace qelp {
namespace {

// Turns a non-zero status into one text and passes it on in a fixed order: standard error, the
// diagnostic log, then the critical alert. CheckError and ReportError share the helpers here and
// differ in how they end: the first adds the quit line and finishes in fatal, the second returns
// to its caller. A status of 0 leaves both before any text is built.
void printErrorLine(std::string_view operation, const std::string& code) {
  // The view need not end in a null byte, so the precision bounds the read.
  std::fprintf(stderr, "Error: %.*s (%s)\n", static_cast<int>(operation.size()), operation.data(),
               code.c_str());
  std::fflush(stderr);
}

std::string shortMessage(std::string_view operation, const std::string& code) {
  std::string message(operation);
  message += " (";
  message += code;
  message += ")";
  return message;
}

}  // namespace

std::string errorCodeText(int32_t status) {
  const auto bits = static_cast<uint32_t>(status);
  char chars[4];
  bool printable = true;
  for (int i = 0; i < 4; ++i) {
    // The shift runs 24, 16, 8, 0: 0x666D743F gives f, m, t, ?, while -50 is 0xFFFFFFCE, whose
    // first byte 0xFF already forces the decimal text.
    chars[i] = static_cast<char>((bits >> (24 - 8 * i)) & 0xFFu);
    // The C locale's isprint, whatever locale the program runs in.
    const auto byte = static_cast<unsigned char>(chars[i]);
    printable = printable && byte >= 0x20 && byte <= 0x7E;
  }
  if (printable) return std::string("'") + std::string(chars, 4) + "'";
  return std::to_string(status);
}

std::string fatalErrorMessage(int32_t status, std::string_view operation) {
  return shortMessage(operation, errorCodeText(status)) + "\nApplication will quit";
}

void CheckError(int32_t status, std::string_view operation) {
  if (status == 0) return;
  const std::string code = errorCodeText(status);
  printErrorLine(operation, code);
  const std::string message = fatalErrorMessage(status, operation);
  logf("%s\n", message.c_str());
  alertPresenter().showAlert(AlertStyle::Critical, kErrorTitle, message);
  std::fflush(stdout);
  fatal(1);
}

void ReportError(int32_t status, std::string_view operation) {
  if (status == 0) return;
  const std::string code = errorCodeText(status);
  printErrorLine(operation, code);
  const std::string message = shortMessage(operation, code);
  logf("%s\n", message.c_str());
  alertPresenter().showAlert(AlertStyle::Critical, kErrorTitle, message);
}

}  // namespace qelp
