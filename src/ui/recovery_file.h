// SPDX-License-Identifier: MIT
#pragma once
// Crash recovery: a copy of the modified sound kept under
// $XDG_STATE_HOME/qelp/ (~/.local/state/qelp by default), so that a crash,
// a power cut or a signal loses no work. The sound is a CAF file,
// recovery.caf, written through the same atomic replacement as a save; the
// rate and the file the sound came from go beside it in recovery.info.
//
// Writes run on a thread of their own at low priority. Only the newest
// request counts: a write still waiting when a newer one arrives is dropped,
// and a removal drops a waiting write. The window asks for a write after each
// completed operation and for a removal after a clean save or quit; at start
// it offers what find() returns.
//
// One window at a time keeps the copy: the first to start holds a lock on
// recovery.lock in the folder for as long as it runs. Another window started
// meanwhile writes, removes and offers nothing (owns() is false), so that it
// never offers, nor throws away, the copy of a window that is still running.
//
// No Qt, so it is tested without a display.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/op_result.h"

namespace qelp {

struct RecoveryInfo {
  double rate = 0.0;       // of the samples
  std::string sourcePath;  // the file the sound came from (system encoding); may be empty
  std::string sourceName;  // its name as the title shows it; may be empty
};

struct FoundRecovery {
  std::string soundPath;  // the CAF file
  RecoveryInfo info;      // what recovery.info says (rate 0 when it is missing)
};

// $XDG_STATE_HOME/qelp when XDG_STATE_HOME is an absolute path, else
// $HOME/.local/state/qelp; empty when neither can be told.
std::string recoveryFolder();

class RecoveryFile {
 public:
  explicit RecoveryFile(std::string folder = recoveryFolder());
  // Finishes the write in flight and drops a waiting one.
  ~RecoveryFile();
  RecoveryFile(const RecoveryFile&) = delete;
  RecoveryFile& operator=(const RecoveryFile&) = delete;

  const std::string& folder() const { return folder_; }
  // This process holds the folder's lock: its requests are carried out.
  bool owns() const { return lockFd_ >= 0; }
  std::string soundPath() const;
  std::string infoPath() const;

  // Main thread: writes the samples in the background.
  void write(std::shared_ptr<const std::vector<float>> samples, RecoveryInfo info);
  // Main thread: removes the files in the background, after any write in flight.
  void remove();
  // On the caller's thread, once the write in flight is done; drops a waiting
  // request. For the signal path, which exits right after.
  OpResult writeNow(std::span<const float> samples, const RecoveryInfo& info);
  void removeNow();
  // Until nothing is waiting or in flight (tests, and a clean quit).
  void waitUntilIdle();
  // The writes that went through, for tests.
  int writesDone() const;

  // What a previous run left in `folder`; nullopt when there is no sound file.
  static std::optional<FoundRecovery> find(const std::string& folder = recoveryFolder());

 private:
  struct Request {
    enum class Kind { Write, Remove } kind = Kind::Write;
    std::shared_ptr<const std::vector<float>> samples;
    RecoveryInfo info;
  };
  void post(Request request);
  void run();
  OpResult perform(std::span<const float> samples, const RecoveryInfo& info);
  void unlinkFiles();

  std::string folder_;
  int lockFd_ = -1;
  std::string unavailable_;  // why this process keeps no copy, when it does not
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Request> waiting_;
  bool busy_ = false;  // the thread is carrying a request out
  bool stopping_ = false;
  std::atomic<int> writesDone_{0};
  std::thread thread_;
};

}  // namespace qelp
