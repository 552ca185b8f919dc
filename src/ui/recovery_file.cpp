// SPDX-License-Identifier: MIT
#include "ui/recovery_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "core/log.h"
#include "files/audio_file_writer.h"
#include "files/replace_file.h"

namespace qelp {
namespace {

constexpr const char* kSoundName = "recovery.caf";
constexpr const char* kInfoName = "recovery.info";
constexpr const char* kLockName = "recovery.lock";
// First line of the info file. readInfo takes nothing from a file that starts otherwise, so a
// change of format needs a new header.
constexpr const char* kInfoHeader = "qelp recovery 1";
// As nice(1) gives: the copy is for a crash, the sound plays and computes first.
constexpr int kNiceness = 10;

// The search starts at 1 to skip the root slash: "/a/b" makes "/a", then "/a/b". On failure errno
// is left as mkdir set it, for the constructor's message.
bool makeFolders(const std::string& path) {
  // Each component in turn, as mkdir -p; the state folder is the user's own (0700).
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // No slash left means part was the whole path; returning here also keeps the loop from
    // stepping past npos.
    if (slash == std::string::npos) return true;
  }
}

// A name or path on one line: a line break becomes a space.
std::string oneLine(std::string text) {
  // The info file holds one key per line, so a line break inside a name would cut it short and
  // could pass for another key.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

std::string rateWord(double rate) {
  std::array<char, 64> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), rate);
  return error == std::errc() ? std::string(text.data(), end) : "0";
}

// The text goes to a FileReplacement and takes the place of the old info only at commit(), so each
// earlier return leaves without committing.
OpResult writeInfo(const std::string& path, const RecoveryInfo& info) {
  const std::string text = std::string(kInfoHeader) + "\nrate=" + rateWord(info.rate) +
                           "\nname=" + oneLine(info.sourceName) +
                           "\npath=" + oneLine(info.sourcePath) + "\n";
  FileReplacement out(path);
  if (!out.ok()) return OpResult::refused(std::strerror(out.error()));
  size_t done = 0;
  while (done < text.size()) {
    // write() may take only part of the text or be interrupted by a signal, so the loop goes on
    // from what was written.
    const ssize_t n = ::write(out.fd(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return OpResult::refused(std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  if (!out.commit()) return OpResult::refused(std::strerror(out.error()));
  return OpResult::done();
}

// Lenient by design of the format: lines without "=" and unknown keys are skipped, and a missing
// file gives the defaults, rate 0 and empty names.
RecoveryInfo readInfo(const std::string& path) {
  RecoveryInfo info;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line != kInfoHeader) return info;
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    // Split at the first "=" only, so a path that contains one stays whole.
    std::string value = line.substr(equals + 1);
    if (key == "rate") {
      double rate = 0.0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rate);
      // The whole value must be a number: "44100x" leaves the rate at 0.
      if (error == std::errc() && end == value.data() + value.size()) info.rate = rate;
    } else if (key == "name") {
      info.sourceName = std::move(value);
    } else if (key == "path") {
      info.sourcePath = std::move(value);
    }
  }
  return info;
}

}  // namespace

// A relative or empty variable counts as unset. With HOME=/home/u and no XDG_STATE_HOME the result
// is /home/u/.local/state/qelp.
std::string recoveryFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/qelp";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/qelp";
  return {};
}

// Never fails outright: each problem leaves lockFd_ at -1 and its reason in unavailable_, and the
// object then refuses or ignores requests.
RecoveryFile::RecoveryFile(std::string folder) : folder_(std::move(folder)) {
  if (folder_.empty()) {
    unavailable_ = "no folder for the recovery copy";
  } else if (!makeFolders(folder_)) {
    unavailable_ = folder_ + ": " + std::strerror(errno);
  } else {
    // A flock lock belongs to the open file, so without O_CLOEXEC a program started from here
    // would inherit it and could hold the lock after this process ends.
    lockFd_ = ::open((folder_ + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
      unavailable_ = folder_ + ": " + std::strerror(errno);
    } else if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(lockFd_);
      lockFd_ = -1;
      unavailable_ = "another qelp window keeps the recovery copy in " + folder_;
    }
  }
  if (!owns()) logf("no recovery copy: %s\n", unavailable_.c_str());
  // Started last, when the members run() uses are set. It also runs without the lock, and then
  // just waits for the destructor.
  thread_ = std::thread([this] { run(); });
}

RecoveryFile::~RecoveryFile() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.reset();
  }
  changed_.notify_all();
  // The thread must be finished before the lock is released, or another window could take the
  // folder during a write.
  thread_.join();
  if (lockFd_ >= 0) ::close(lockFd_);  // the lock goes with it
}

std::string RecoveryFile::soundPath() const {
  return folder_ + "/" + kSoundName;
}

std::string RecoveryFile::infoPath() const {
  return folder_ + "/" + kInfoName;
}

// The shared pointer keeps the samples alive until the thread is done with them, so the caller may
// let go of its own at once.
void RecoveryFile::write(std::shared_ptr<const std::vector<float>> samples, RecoveryInfo info) {
  if (samples == nullptr || !owns()) return;
  post({Request::Kind::Write, std::move(samples), std::move(info)});
}

void RecoveryFile::remove() {
  if (!owns()) return;
  post({Request::Kind::Remove, nullptr, {}});
}

void RecoveryFile::post(Request request) {
  {
    const std::lock_guard lock(mutex_);
    // The newest request is the only one that matters.
    waiting_ = std::move(request);
  }
  // The thread and the callers waiting for idle share one condition variable, so all are woken and
  // each checks its own condition.
  changed_.notify_all();
}

OpResult RecoveryFile::writeNow(std::span<const float> samples, const RecoveryInfo& info) {
  if (!owns()) return OpResult::refused(unavailable_);
  std::unique_lock lock(mutex_);
  // Dropped before the wait; otherwise the thread could pick the waiting request up as soon as it
  // finished the current one.
  waiting_.reset();
  changed_.wait(lock, [this] { return !busy_; });
  // Held: the thread takes nothing new meanwhile.
  return perform(samples, info);
}

void RecoveryFile::removeNow() {
  if (!owns()) return;
  std::unique_lock lock(mutex_);
  waiting_.reset();
  changed_.wait(lock, [this] { return !busy_; });
  unlinkFiles();
}

void RecoveryFile::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_ && !waiting_; });
}

int RecoveryFile::writesDone() const {
  return writesDone_.load();
}

void RecoveryFile::run() {
  // Linux gives each thread its own nice value.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kNiceness);
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
    // Tested before the request is taken, so stopping wins over anything still waiting.
    if (stopping_) return;
    Request request = std::move(*waiting_);
    waiting_.reset();
    // Set under the same lock that empties waiting_, so waitUntilIdle never sees a request that is
    // neither waiting nor in flight.
    busy_ = true;
    // Released during the file work, so that write() and remove() return without waiting for the
    // disk.
    lock.unlock();
    if (request.kind == Request::Kind::Write) {
      const OpResult done = perform(*request.samples, request.info);
      if (!done.ok()) logf("recovery copy not written: %s\n", done.error.c_str());
    } else {
      unlinkFiles();
    }
    request = {};  // the samples go before the lock is taken again
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

// Called with no request in flight elsewhere: by the thread while busy_ is set, or by writeNow
// with the mutex held. The info is written only after the sound succeeded, and the count rises
// only when both did.
OpResult RecoveryFile::perform(std::span<const float> samples, const RecoveryInfo& info) {
  OpResult sound = saveAsAudioFile(soundPath(), samples, info.rate);
  if (!sound.ok()) return sound;
  OpResult written = writeInfo(infoPath(), info);
  if (written.ok()) ++writesDone_;
  return written;
}

// Results are ignored, so removing files that are not there is no error.
void RecoveryFile::unlinkFiles() {
  if (folder_.empty()) return;
  ::unlink(infoPath().c_str());
  ::unlink(soundPath().c_str());
}

// Needs neither an object nor the lock. The sound file decides: it must be a regular file, while
// missing info still gives a result with rate 0.
std::optional<FoundRecovery> RecoveryFile::find(const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  FoundRecovery found;
  found.soundPath = folder + "/" + kSoundName;
  struct stat st {};
  if (::stat(found.soundPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  found.info = readInfo(folder + "/" + kInfoName);
  return found;
}

}  // namespace qelp
