// Files written whole or not at all (see atomic_file.h).
#include "files/atomic_file.h"

#include <cerrno>
#include <cstring>

#include "core/file_system.h"
#include "files/save_file_io.h"

AtomicFileFaultHook g_AtomicFileFaultHook = nullptr;

static bool Fault(int step) { return g_AtomicFileFaultHook && g_AtomicFileFaultHook(step) != 0; }

// Keeps the first reason: later steps of a failed write only fail because
// of it.
static int Failed(AtomicFile* out, int error) {
  if (!out->error) out->error = error ? error : EIO;
  return -1;
}

int OpenAtomicFile(AtomicFile* out, const char* path, const char* suffix) {
  out->file = nullptr;
  out->path = path;
  out->direct = false;
  out->error = 0;
  out->temporary[0] = '\0';
  size_t n = strlen(path), s = strlen(suffix);
  // The suffix never reaches past the buffer; a name too long for it cannot
  // be a file anyway.
  if (n == 0) return Failed(out, ENOENT);
  if (n > kAtomicPathMax || s > kAtomicSuffixMax) return Failed(out, ENAMETOOLONG);
  // A folder is never replaced by a file, however the system would treat the
  // rename.
  if (DiskEntryKindOf(path) == kDiskFolder) return Failed(out, EISDIR);
  out->direct = IsDeviceFile(path);
  memcpy(out->temporary, path, n + 1);
  if (!out->direct) memcpy(out->temporary + n, suffix, s + 1);
  if (Fault(kAtomicStepCreate)) return Failed(out, EIO);
  errno = 0;
  out->file = OpenFileForWrite(out->temporary);
  return out->file ? 0 : Failed(out, errno);
}

int WriteAtomicFile(AtomicFile* out, const void* data, size_t size) {
  if (!out->file) return Failed(out, EBADF);
  if (out->error) return -1;
  if (Fault(kAtomicStepWrite)) return Failed(out, EIO);
  errno = 0;
  if (size && fwrite(data, 1, size, out->file) != size) return Failed(out, errno);
  return 0;
}

int CheckAtomicFile(AtomicFile* out) {
  if (!out->file) return Failed(out, EBADF);
  if (out->error) return -1;
  if (Fault(kAtomicStepWrite)) return Failed(out, EIO);
  return ferror(out->file) ? Failed(out, EIO) : 0;
}

int FinishAtomicFile(AtomicFile* out, bool written) {
  if (!out->file) return Failed(out, EBADF);
  if (!written || ferror(out->file)) Failed(out, EIO);
  // The data reaches the disk before the name does: a power cut after the
  // replace must find the new bytes, not an empty file in the old one's place.
  if (!out->error) {
    errno = 0;
    if (Fault(kAtomicStepFlush)) Failed(out, EIO);
    else if (fflush(out->file) != 0) Failed(out, errno);
    else if (!out->direct && Fault(kAtomicStepSync)) Failed(out, EIO);
    else if (!out->direct && FlushFileToDisk(out->file) != 0) Failed(out, errno);
  }
  errno = 0;
  bool closed = fclose(out->file) == 0;
  int closeError = errno;
  out->file = nullptr;
  if (!out->error && (!closed || Fault(kAtomicStepClose))) Failed(out, closed ? EIO : closeError);
  if (out->direct) return out->error ? -1 : 0;
  if (!out->error) {
    errno = 0;
    if (Fault(kAtomicStepReplace)) Failed(out, EIO);
    else if (ReplaceFileAtomically(out->temporary, out->path) != 0) Failed(out, errno);
  }
  if (!out->error) return 0;
  RemoveFileQuietly(out->temporary);
  return -1;
}

int WriteWholeAtomicFile(const char* path, const char* suffix, const void* data, size_t size, int* error) {
  AtomicFile out;
  int r = OpenAtomicFile(&out, path, suffix);
  if (r == 0) r = FinishAtomicFile(&out, WriteAtomicFile(&out, data, size) == 0);
  if (error) *error = r == 0 ? 0 : out.error;
  return r;
}
