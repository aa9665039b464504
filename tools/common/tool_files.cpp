// The author tools' file access (see tool_files.h).
#include "tools/common/tool_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "files/atomic_file.h"

namespace {

// An errno of 0 means no cause was recorded; EIO stands in so the message does not read like
// success.
std::string SystemReason(int error) { return std::strerror(error ? error : EIO); }

// Opens a file to read, or says why it cannot be.
FILE* OpenInput(const std::string& path, std::string* reason) {
  struct stat st;
  // The folder test comes before fopen because some systems open a folder for reading and fail
  // only at the first read.
  if (stat(path.c_str(), &st) != 0) {
    *reason = errno == ENOENT ? "no such file" : SystemReason(errno);
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    *reason = "is a folder, not a file";
    return nullptr;
  }
  // Cleared so that a failure which sets no errno is not blamed on an earlier call's leftover
  // value.
  errno = 0;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) *reason = "cannot be opened: " + SystemReason(errno);
  return f;
}

// Reads up to limit bytes; *more tells whether the source held more.
bool ReadUpTo(FILE* f, uint64_t limit, std::vector<uint8_t>* out, bool* more, std::string* reason) {
  out->clear();
  uint8_t chunk[65536];
  for (;;) {
    // Cannot wrap below zero: a read never asks for more than what is left, and the probe byte is
    // never stored.
    uint64_t left = limit - out->size();
    size_t want = left < sizeof chunk ? (size_t)left : sizeof chunk;
    // With limit 10 and a 10-byte source, the first read fills out, then this one-byte probe
    // returns 0 and more is false; an 11th byte would set it to true.
    if (want == 0) want = 1;  // one byte past the limit tells whether there is more
    errno = 0;
    size_t n = std::fread(chunk, 1, want, f);
    if (n == 0) {
      if (std::ferror(f)) {
        *reason = "cannot be read: " + SystemReason(errno);
        return false;
      }
      *more = false;
      return true;
    }
    if (out->size() == limit) {
      *more = true;
      return true;
    }
    out->insert(out->end(), chunk, chunk + n);
  }
}

}  // namespace

bool ReadToolInput(const std::string& path, std::vector<uint8_t>* out, std::string* reason, uint64_t limit) {
  FILE* f = OpenInput(path, reason);
  if (!f) return false;
  bool more = false;
  // Stops at most one byte past limit, so even an endless source comes back.
  bool ok = ReadUpTo(f, limit, out, &more, reason);
  std::fclose(f);
  if (ok && more) {
    *reason = "is larger than " + std::to_string(limit) + " bytes";
    out->clear();
    return false;
  }
  return ok;
}

bool ReadToolInputExactly(const std::string& path, uint64_t size, std::vector<uint8_t>* out, std::string* reason) {
  FILE* f = OpenInput(path, reason);
  if (!f) return false;
  bool more = false;
  bool ok = ReadUpTo(f, size, out, &more, reason);
  std::fclose(f);
  // When more is set, out already holds exactly size bytes, so the size check alone would accept a
  // longer source.
  if (ok && (more || out->size() != size)) {
    *reason = (more ? "holds more than " : "holds only " + std::to_string(out->size()) + " of ") +
              std::to_string(size) + " bytes";
    ok = false;
  }
  // Cleared only after the message has used out->size(); a failed read also drops its partial
  // bytes here.
  if (!ok) out->clear();
  return ok;
}

bool WriteToolOutput(const std::string& path, const void* data, size_t size, std::string* reason) {
  int error = 0;
  if (WriteWholeAtomicFile(path.c_str(), ".qxpart", data, size, &error) == 0) return true;
  *reason = error == EISDIR ? "is a folder, not a file" : SystemReason(error);
  return false;
}

void PrepareToolProcess() {
#ifdef SIGXFSZ
  // The guard is for platforms that do not define this signal.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int ToolMessage(const char* tool, int code, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
  return code;
}

bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}
