// SPDX-License-Identifier: MIT
// qelp-batch's OUTFILE when it is no plain new file: devices, FIFOs, links,
// other users' files and places it may not write, and the signals that end a
// run while it writes. The real binary runs in a folder of its own; the
// devices are nodes made there (never the machine's own), since a fault here
// would destroy the node it writes to. The rows run as another user run a
// copy of the binary in a folder that user can reach: the build tree may sit
// in a folder only its owner may enter (a home folder, a mktemp -d).

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../files/fifo_reader.h"
#include "../files/peak_time.h"
#include "command_words.h"
#include "emulator.h"
#include "temp_dir_test.h"

namespace qelp::batch {
namespace {

constexpr uid_t kNobody = 65534;

bool root() {
  return geteuid() == 0;
}

struct Outcome {
  int status = -1;  // exit status, or -1 when the process did not exit
  int signal = 0;   // the signal that ended it, if one did
  std::string out;  // standard output, which is a pipe
  std::string err;
};

// Runs `binary --version` as `user` and tells whether it ran and exited 0.
bool runsAs(const std::string& binary, uid_t user) {
  std::vector<std::string> words = test::emulatorWords();
  words.push_back(binary);
  words.push_back("--version");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(126);
    if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int raw = 0;
  return pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

// A copy of qelp-batch that another user may run: in a folder of its own
// under /tmp, 0755 all the way. The binary links only system libraries, so
// the copy runs wherever the original does. `reason` says why there is none.
class ReachableBinary {
 public:
  explicit ReachableBinary(uid_t user) {
    char pattern[] = "/tmp/qelp-cli-bin-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      reason_ = std::string("cannot make a folder under /tmp: ") + std::strerror(errno);
      return;
    }
    dir_ = pattern;
    const std::filesystem::path copy = dir_ / "qelp-batch";
    std::error_code failed;
    std::filesystem::copy_file(QELP_BATCH_BINARY, copy, failed);
    if (failed || chmod(pattern, 0755) != 0 || chmod(copy.c_str(), 0755) != 0) {
      reason_ = "cannot copy " + std::string(QELP_BATCH_BINARY) + " to " + dir_.string() + ": " +
                (failed ? failed.message() : std::strerror(errno));
      return;
    }
    if (!runsAs(copy.string(), user)) {
      reason_ = "user " + std::to_string(user) + " cannot run " + copy.string() +
                " (is /tmp mounted noexec?)";
      return;
    }
    path_ = copy.string();
  }
  ~ReachableBinary() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  ReachableBinary(const ReachableBinary&) = delete;
  ReachableBinary& operator=(const ReachableBinary&) = delete;

  const std::string& path() const { return path_; }  // empty when there is none
  const std::string& reason() const { return reason_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
  std::string reason_;
};

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class OutputTargets : public TempDirTest {
 public:
  using TempDirTest::dir_;
  using TempDirTest::path;

  void SetUp() override {
    TempDirTest::SetUp();
    // Three quiet samples: raw output is exactly the input's bytes.
    const float tone[] = {0.5f, -0.25f, 0.125f};
    toneBytes_.assign(reinterpret_cast<const char*>(tone), sizeof tone);
    writeText(path("tone.raw"), toneBytes_);
  }

  // Starts qelp-batch in the folder: standard output into a pipe, standard
  // error into a file, the fatal signals at their defaults whatever the test
  // runner set, optionally as another user.
  pid_t start(const std::string& args, int& outRead, std::optional<uid_t> user = {},
              const std::string& binary = QELP_BATCH_BINARY) const {
    std::vector<std::string> argv = words(args);
    argv.insert(argv.begin(), binary);
    const std::vector<std::string> emulator = test::emulatorWords();
    argv.insert(argv.begin(), emulator.begin(), emulator.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::string dir = dir_.string();
    const std::string errPath = path("stderr.txt");
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || dup2(err, 2) < 0 || dup2(out[1], 1) < 0 || chdir(dir.c_str()) != 0) _exit(126);
      struct sigaction fallback {};
      fallback.sa_handler = SIG_DFL;
      for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(s, &fallback, nullptr);
      if (user && (setgroups(0, nullptr) != 0 || setgid(*user) != 0 || setuid(*user) != 0)) {
        _exit(126);
      }
      execv(pointers[0], pointers.data());
      _exit(127);
    }
    close(out[1]);
    outRead = out[0];
    return pid;
  }

  Outcome finish(pid_t pid, int outRead) const {
    Outcome r;
    char buffer[65536];
    for (ssize_t n; (n = read(outRead, buffer, sizeof buffer)) > 0;) {
      r.out.append(buffer, static_cast<size_t>(n));
    }
    close(outRead);
    int raw = 0;
    if (waitpid(pid, &raw, 0) == pid) {
      if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
      if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    }
    r.err = readText(path("stderr.txt"));
    return r;
  }

  Outcome batch(const std::string& args, std::optional<uid_t> user = {},
                const std::string& binary = QELP_BATCH_BINARY) const {
    int out = -1;
    const pid_t pid = start(args, out, user, binary);
    if (pid < 0) return {};
    return finish(pid, out);
  }

  // A file CAF or AIFF-C output would hold for the tone: what a stream target
  // must receive byte for byte.
  std::string referenceFile(const std::string& extension) const {
    const std::string name = "reference." + extension;
    if (batch("tone.raw " + name).status != 0) return "";
    std::string bytes = readText(path(name));
    unlink(path(name).c_str());
    return bytes;
  }

  bool makeNode(const std::string& name, unsigned major, unsigned minor) const {
    return mknod(path(name).c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0;
  }

  bool isCharDevice(const std::string& name, unsigned major, unsigned minor) const {
    struct stat st {};
    return lstat(path(name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
           st.st_rdev == makedev(major, minor);
  }

  bool isLinkTo(const std::string& name, const std::string& target) const {
    char text[4096];
    const ssize_t n = readlink(path(name).c_str(), text, sizeof text);
    return n >= 0 && std::string(text, static_cast<size_t>(n)) == target;
  }

  // Names of the folder's entries that start with a dot: temporary files.
  std::vector<std::string> hiddenEntries() const {
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name[0] == '.') hidden.push_back(name);
    }
    return hidden;
  }

  std::string toneBytes_;
};

// One kind of output: how the folder is prepared, the command, what it must
// end with. `fifo` names a FIFO the test reads while the command runs.
struct TargetCase {
  const char* name;
  std::function<bool(OutputTargets&)> prepare;  // false: skip (not permitted here)
  const char* args;
  int status;
  const char* says;  // part of standard error, "" for none
  const char* fifo;
  bool asAnotherUser;  // the superuser runs it as nobody, anyone else as themself
  std::function<void(OutputTargets&, const Outcome&, const std::string& fifoBytes)> check;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

class OutputTargetCases : public OutputTargets, public ::testing::WithParamInterface<TargetCase> {};

std::vector<TargetCase> targetCases();

TEST_P(OutputTargetCases, EndsAsTheShellWouldWithoutDamage) {
  const TargetCase& c = GetParam();
  if (!c.prepare(*this)) GTEST_SKIP() << "not permitted here (mknod, mkfifo, chown)";
  std::optional<test::FifoReader> reader;
  if (*c.fifo != '\0') {
    reader.emplace(path(c.fifo));
    ASSERT_TRUE(reader->ok());
  }
  const bool asNobody = c.asAnotherUser && root();
  std::optional<ReachableBinary> copy;
  if (asNobody) {
    copy.emplace(kNobody);
    if (copy->path().empty()) GTEST_SKIP() << copy->reason();
  }
  const Outcome r = asNobody ? batch(c.args, kNobody, copy->path()) : batch(c.args);
  const std::string fifoBytes = reader ? reader->finish() : "";
  EXPECT_EQ(r.status, c.status) << r.err;
  if (*c.says != '\0') {
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
  c.check(*this, r, fifoBytes);
  EXPECT_EQ(hiddenEntries(), std::vector<std::string>{}) << "a temporary file was left behind";
}

std::vector<TargetCase> targetCases() {
  using T = OutputTargets;
  return {
      {"OwnNullNode", [](T& t) { return t.makeNode("null", 1, 3); }, "tone.raw null", 0, "", "",
       false,
       [](T& t, const Outcome&, const std::string&) { EXPECT_TRUE(t.isCharDevice("null", 1, 3)); }},
      {"LinkToOwnNullNodeAsCaf",
       [](T& t) {
         return t.makeNode("null", 1, 3) && symlink("null", t.path("n.caf").c_str()) == 0;
       },
       "tone.raw n.caf", 0, "", "", false,
       [](T& t, const Outcome&, const std::string&) {
         EXPECT_TRUE(t.isCharDevice("null", 1, 3));
         EXPECT_TRUE(t.isLinkTo("n.caf", "null"));
       }},
      {"OwnFullNode", [](T& t) { return t.makeNode("full", 1, 7); }, "tone.raw full", 1,
       "qelp-batch: cannot write full: write failed: No space left on device", "", false,
       [](T& t, const Outcome&, const std::string&) { EXPECT_TRUE(t.isCharDevice("full", 1, 7)); }},
      {"LinkToOwnFullNodeAsCaf",
       [](T& t) {
         return t.makeNode("full", 1, 7) && symlink("full", t.path("f.caf").c_str()) == 0;
       },
       "tone.raw f.caf", 1,
       "qelp-batch: cannot write f.caf: File writing error: (No space left on device)", "", false,
       [](T& t, const Outcome&, const std::string&) {
         EXPECT_TRUE(t.isCharDevice("full", 1, 7));
         EXPECT_TRUE(t.isLinkTo("f.caf", "full"));
       }},
      {"FifoGetsTheRawSamples", [](T& t) { return mkfifo(t.path("fifo").c_str(), 0644) == 0; },
       "tone.raw fifo", 0, "", "fifo", false,
       [](T& t, const Outcome&, const std::string& got) { EXPECT_EQ(got, t.toneBytes_); }},
      {"FifoGetsTheWholeCafFile",
       [](T& t) { return mkfifo(t.path("stream.caf").c_str(), 0644) == 0; }, "tone.raw stream.caf",
       0, "", "stream.caf", false,
       [](T& t, const Outcome&, const std::string& got) {
         const std::string want = t.referenceFile("caf");
         ASSERT_GT(want.size(), t.toneBytes_.size());
         EXPECT_EQ(got, want);
       }},
      {"LinkToFifoGetsTheWholeAiffFile",
       [](T& t) {
         return mkfifo(t.path("fifo").c_str(), 0644) == 0 &&
                symlink("fifo", t.path("s.aif").c_str()) == 0;
       },
       "tone.raw s.aif", 0, "", "fifo", false,
       [](T& t, const Outcome&, const std::string& got) {
         EXPECT_EQ(test::withoutPeakTime(got), test::withoutPeakTime(t.referenceFile("aif")));
         EXPECT_TRUE(t.isLinkTo("s.aif", "fifo"));
       }},
      {"LinkToStandardOutput",
       [](T& t) { return symlink("/proc/self/fd/1", t.path("out").c_str()) == 0; }, "tone.raw out",
       0, "", "", false,
       [](T& t, const Outcome& r, const std::string&) {
         EXPECT_EQ(r.out, t.toneBytes_);
         EXPECT_TRUE(t.isLinkTo("out", "/proc/self/fd/1"));
       }},
      {"LinkToARegularFileReplacesItsTarget",
       [](T& t) {
         writeText(t.path("real.raw"), "old contents");
         return symlink("real.raw", t.path("out.raw").c_str()) == 0;
       },
       "tone.raw out.raw", 0, "", "", false,
       [](T& t, const Outcome&, const std::string&) {
         EXPECT_TRUE(t.isLinkTo("out.raw", "real.raw"));
         EXPECT_EQ(readText(t.path("real.raw")), t.toneBytes_);
       }},
      {"LinkToAMissingFileCreatesIt",
       [](T& t) { return symlink("made.raw", t.path("out.raw").c_str()) == 0; }, "tone.raw out.raw",
       0, "", "", false,
       [](T& t, const Outcome&, const std::string&) {
         EXPECT_TRUE(t.isLinkTo("out.raw", "made.raw"));
         EXPECT_EQ(readText(t.path("made.raw")), t.toneBytes_);
       }},
      {"AnotherUsersFileKeepsModeAndOwner",
       [](T& t) {
         writeText(t.path("theirs.caf"), "old contents");
         return root() && chown(t.path("theirs.caf").c_str(), 4321, 8765) == 0 &&
                chmod(t.path("theirs.caf").c_str(), 0640) == 0;
       },
       "tone.raw theirs.caf", 0, "", "", false,
       [](T& t, const Outcome&, const std::string&) {
         struct stat st {};
         ASSERT_EQ(stat(t.path("theirs.caf").c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 07777, 0640u);
         EXPECT_EQ(st.st_uid, 4321u);
         EXPECT_EQ(st.st_gid, 8765u);
         EXPECT_EQ(readText(t.path("theirs.caf")), t.referenceFile("caf"));
       }},
      {"ReadOnlyFileIsWrittenByTheSuperuser",
       [](T& t) {
         writeText(t.path("ro.raw"), "old contents");
         return root() && chmod(t.path("ro.raw").c_str(), 0444) == 0;
       },
       "tone.raw ro.raw", 0, "", "", false,
       [](T& t, const Outcome&, const std::string&) {
         EXPECT_EQ(readText(t.path("ro.raw")), t.toneBytes_);
       }},
      {"ReadOnlyFileIsRefusedAsAnotherUser",
       [](T& t) {
         writeText(t.path("ro.raw"), "old contents");
         return chmod(t.dir_.c_str(), 0777) == 0 && chmod(t.path("ro.raw").c_str(), 0444) == 0;
       },
       "tone.raw ro.raw", 1, "qelp-batch: cannot write ro.raw: cannot create: Permission denied",
       "", true,
       [](T& t, const Outcome&, const std::string&) {
         EXPECT_EQ(readText(t.path("ro.raw")), "old contents");
       }},
      {"ReadOnlyCafIsRefusedAsAnotherUser",
       [](T& t) {
         writeText(t.path("ro.caf"), "old contents");
         return chmod(t.dir_.c_str(), 0777) == 0 && chmod(t.path("ro.caf").c_str(), 0444) == 0;
       },
       "tone.raw ro.caf", 1, "qelp-batch: cannot write ro.caf: Permission denied",
       "", true,
       [](T& t, const Outcome&, const std::string&) {
         EXPECT_EQ(readText(t.path("ro.caf")), "old contents");
       }},
      {"ReadOnlyFolderIsRefusedAsAnotherUser",
       [](T& t) {
         if (mkdir(t.path("locked").c_str(), 0777) != 0) return false;
         writeText(t.path("locked/keep.raw"), "old contents");
         return chmod(t.path("locked/keep.raw").c_str(), 0666) == 0 &&
                chmod(t.path("locked").c_str(), 0555) == 0 && chmod(t.dir_.c_str(), 0777) == 0;
       },
       "tone.raw locked/keep.raw", 1,
       "qelp-batch: cannot write locked/keep.raw: cannot create: Permission denied", "", true,
       [](T& t, const Outcome&, const std::string&) {
         EXPECT_EQ(readText(t.path("locked/keep.raw")), "old contents");
         EXPECT_EQ(std::filesystem::directory_iterator(t.path("locked"))->path().filename(),
                   "keep.raw");
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Targets, OutputTargetCases, ::testing::ValuesIn(targetCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The real binary, stopped while it writes: its standard output is a pipe
// that this test reads one byte of and then leaves full, with far more
// samples than a pipe holds. By then its handlers are in place; the signal
// must end it with the signal's own status, not let it carry on.
class FatalSignal : public OutputTargets, public ::testing::WithParamInterface<int> {};

TEST_P(FatalSignal, EndsTheBinaryWithThatSignal) {
  const int signal = GetParam();
  std::vector<float> samples(size_t{1} << 20, 0.25f);
  std::ofstream(path("long.raw"), std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(samples.size() * sizeof(float)));

  int out = -1;
  const pid_t pid = start("long.raw -", out);
  ASSERT_GT(pid, 0);
  char first = 0;
  ASSERT_EQ(read(out, &first, 1), 1);  // it is writing its output now

  // The handlers main installs, as the kernel reports them (bit n-1 for n).
  const std::string status = readText("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("SigCgt:\t");
  ASSERT_NE(at, std::string::npos);
  const unsigned long long caught = std::stoull(status.substr(at + 8, 16), nullptr, 16);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    EXPECT_TRUE(caught & (1ull << (s - 1))) << "no handler for " << sigabbrev_np(s);
  }

  ASSERT_EQ(kill(pid, signal), 0);
  const Outcome r = finish(pid, out);
  EXPECT_EQ(r.signal, signal) << "exit status " << r.status << ", " << r.err;
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace qelp::batch
