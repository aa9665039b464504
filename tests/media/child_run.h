// Runs one test of this program again in a child process under the address
// sanitizer's allocation limits, so that a test can watch a shortage of
// memory that would end the whole program. Only where the sanitizer and
// posix_spawn are (the native build); elsewhere ChildRunAvailable is false.
#pragma once
#include <string>

#if defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
#define QX_CHILD_RUN 1
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <vector>
extern char** environ;
#endif

// True inside the child a parent started (its test body then runs).
inline bool InChildRun() { return std::getenv("QX_CHILD_RUN") != nullptr; }

inline bool ChildRunAvailable() {
#ifdef QX_CHILD_RUN
  return true;
#else
  return false;
#endif
}

// Runs test `filter` of this program with `asanOptions` added to the
// sanitizer's options and `extra` ("NAME=value") in its environment; its
// exit status (-1 when it could not start, 128 +
// the signal when one ended it).
inline int RunChildTest(const std::string& filter, const std::string& asanOptions, const std::string& extra = "") {
#ifdef QX_CHILD_RUN
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return -1;
  exe[n] = 0;
  std::string filterArg = "--gtest_filter=" + filter;
  const char* old = std::getenv("ASAN_OPTIONS");
  std::string options = "ASAN_OPTIONS=" + std::string(old ? old : "") + (old && *old ? ":" : "") + asanOptions;
  std::vector<std::string> keep;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) keep.push_back(*e);
  keep.push_back(options);
  keep.push_back("QX_CHILD_RUN=1");
  if (!extra.empty()) keep.push_back(extra);
  std::vector<char*> env, argv{exe, filterArg.data(), nullptr};
  for (std::string& s : keep) env.push_back(s.data());
  env.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, exe, nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#else
  (void)filter;
  (void)asanOptions;
  (void)extra;
  return -1;
#endif
}
