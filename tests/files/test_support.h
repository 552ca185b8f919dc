// SPDX-License-Identifier: MIT
#pragma once
// Helpers shared by the sample-file tests: a scratch directory, byte-level
// file access, captured diagnostics and alerts, and running peer programs.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/alerts.h"
#include "core/app_state.h"
#include "core/log.h"

namespace qelp::test {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries, sorted (hidden ones included).
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);
std::vector<uint8_t> readBytes(const std::string& path);
void writeFloats(const std::string& path, const std::vector<float>& samples);
std::vector<float> floatsOf(const std::vector<uint8_t>& bytes);

uint32_t bitsOf(float x);
float floatOfBits(uint32_t bits);

// Every diagnostic line logged while it lives, in one text.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  const std::string& text() const { return text_; }
  bool contains(const std::string& part) const { return text_.find(part) != std::string::npos; }

 private:
  std::string text_;
};

struct Alert {
  AlertStyle style;
  std::string title;
  std::string message;
  std::string informative;
};

// Records alerts instead of showing them.
class AlertRecorder : public AlertPresenter {
 public:
  AlertRecorder() { setAlertPresenter(this); }
  ~AlertRecorder() override { setAlertPresenter(nullptr); }
  void showAlert(AlertStyle style, std::string_view title, std::string_view message,
                 std::string_view informative) override {
    alerts.push_back({style, std::string(title), std::string(message), std::string(informative)});
  }
  std::vector<Alert> alerts;
};

// The run's rate is 48 kHz in these tests.
inline constexpr double kRate = 48000.0;
void setUpRun(AppState& app, double rate = kRate);

// Publishes a copy of `samples` (no spare) as the current buffer.
void publish(AppState& app, const std::vector<float>& samples);
std::vector<float> publishedSamples(const AppState& app);

// Peers.
bool haveProgram(const std::string& name);
struct CommandResult {
  int status = -1;
  std::string out;  // standard output (standard error is discarded)
};
CommandResult run(const std::string& command);
std::string quoted(const std::string& path);

// A deterministic mix of ordinary samples, loud ones, denormals, signed zeros.
std::vector<float> varietyOfSamples(size_t count, uint32_t seed);

}  // namespace qelp::test

#define QELP_REQUIRE_PROGRAM(name) \
  if (!::qelp::test::haveProgram(name)) GTEST_SKIP() << (name) << " is not installed"
