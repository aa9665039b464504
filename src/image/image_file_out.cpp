// Saved images reach the disk through a temporary file (see image_file_out.h).
#include "image/image_file_out.h"

#include <cstring>

#include "files/file_system.h"
#include "files/save_file_io.h"

ImageFileFaultHook g_ImageFileFaultHook = nullptr;

// Without a hook no step fails; a non-zero answer from the hook makes that step count as failed.
static bool Fault(int step) { return g_ImageFileFaultHook && g_ImageFileFaultHook(step) != 0; }

int OpenImageFileOut(ImageFileOut* out, const char* path) {
  out->file = nullptr;
  out->path = path;
  size_t n = strlen(path);
  // The suffix never reaches past the buffer; a name too long for it cannot
  // be a file anyway.
  if (n == 0 || n > kImageFilePathMax) return -1;
  memcpy(out->temporary, path, n);
  // Eight bytes are the seven characters of the suffix and its terminator.
  memcpy(out->temporary + n, ".qxpart", 8);
  if (Fault(kImageFileCreate)) return -1;
  out->file = OpenFileForWrite(out->temporary);
  return out->file ? 0 : -1;
}

int WriteImageFileOut(ImageFileOut* out, const void* data, size_t size) {
  if (!out->file || Fault(kImageFileWrite)) return -1;
  // With an item size of 1 fwrite returns bytes, so a short write shows as a mismatch; size 0
  // succeeds.
  return fwrite(data, 1, size, out->file) == size ? 0 : -1;
}

int CheckImageFileOut(ImageFileOut* out) {
  if (!out->file || Fault(kImageFileWrite)) return -1;
  return ferror(out->file) ? -1 : 0;
}

int FinishImageFileOut(ImageFileOut* out, bool written) {
  if (!out->file) return -1;
  bool ok = written && !ferror(out->file) && fflush(out->file) == 0;
  // fclose comes first in the test, so the stream is closed even when the write failed or the hook
  // reports a fault.
  bool closed = fclose(out->file) == 0 && !Fault(kImageFileClose);
  out->file = nullptr;
  // The target is touched only after flush and close have succeeded; otherwise the temporary file
  // is removed.
  if (ok && closed && !Fault(kImageFileReplace) && ReplaceFileAtomically(out->temporary, out->path) == 0) return 0;
  RemoveFileQuietly(out->temporary);
  return -1;
}

int WriteWholeImageFile(const char* path, const uint8_t* data, size_t size) {
  ImageFileOut out;
  if (OpenImageFileOut(&out, path) != 0) return -1;
  // A failed write still passes through the finish, which closes and cleans up.
  return FinishImageFileOut(&out, WriteImageFileOut(&out, data, size) == 0);
}
