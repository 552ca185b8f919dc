// SPDX-License-Identifier: MIT
#pragma once
// A full disk, made for a test: a child process with mount and user
// namespaces of its own sees a small tmpfs over a folder, and runs the body
// there. Nothing outside the child sees the mount.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace qelp::test {

inline bool writeProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// What `body` returned in the child (a description of what went wrong, ""
// when all was well), or nullopt when this machine allows no such mount.
inline std::optional<std::string> onSmallDisk(const std::string& dir, size_t bytes,
                                              const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    if (uid == 0) {
      if (unshare(CLONE_NEWNS) != 0) _exit(77);
    } else if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
               !writeProcFile("/proc/self/setgroups", "deny") ||
               !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
               !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      _exit(77);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    const std::string options = "size=" + std::to_string(bytes);
    if (mount("qelp-test", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) _exit(77);
    const std::string said = body();
    if (write(pipeFds[1], said.data(), said.size()) < 0) _exit(3);
    _exit(0);
  }
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return std::nullopt;
  }
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 77) {
    return std::nullopt;
  }
  if (WEXITSTATUS(status) != 0) return "the child ended with status " + std::to_string(WEXITSTATUS(status));
  return said;
}

}  // namespace qelp::test
