// The disk seam for the program: paths go to the C runtime and the ANSI
// file API as they stand.
#include "core/file_system.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

FILE* OpenFileForRead(const char* path) { return fopen(path, "rb"); }
FILE* OpenFileForWrite(const char* path) { return fopen(path, "wb"); }
FILE* OpenFileForAppend(const char* path) { return fopen(path, "ab"); }
int RemoveDiskFile(const char* path) { return DeleteFileA(path) ? 0 : -1; }

OpenFaultHook g_OpenFaultHook = nullptr;

int OpenExistingFile(const char* path, FILE** file, int* error) {
  *file = nullptr;
  *error = 0;
  // A non-zero answer skips fopen and travels through errno into *error, provided the entry proves
  // to be there.
  int fault = g_OpenFaultHook ? g_OpenFaultHook(path) : 0;
  errno = fault;
  FILE* f = fault ? nullptr : fopen(path, "rb");
  if (f) {
    *file = f;
    return kOpenOk;
  }
  int why = errno;
  // A file that another program holds, or one that may not be read, fails
  // the open and is still there: only the system's "not found" means absent.
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    // Read straight after the failed call, before another system call can replace it. Errors other
    // than the two "not found" codes fall through to kOpenFailed.
    DWORD last = GetLastError();
    if (last == ERROR_FILE_NOT_FOUND || last == ERROR_PATH_NOT_FOUND) return kOpenMissing;
  }
  *error = (why && why != ENOENT) ? why : EACCES;
  // *error is never 0 or ENOENT here; either would contradict an entry that was not found absent,
  // so EACCES replaces them.
  return kOpenFailed;
}

int DiskEntryKindOf(const char* path) {
  DWORD a = GetFileAttributesA(path);
  if (a == INVALID_FILE_ATTRIBUTES) return kDiskMissing;
  return (a & FILE_ATTRIBUTE_DIRECTORY) ? kDiskFolder : kDiskFile;
}

int ListFolder(const char* folder, FolderEntryFn fn, void* context) {
  char pattern[MAX_PATH + 8];
  size_t n = strlen(folder);
  // The 5 bytes are the four characters of the search suffix and its terminator. With MAX_PATH at
  // 260 the buffer holds 268, so a folder name of up to 262 bytes passes and a longer one counts
  // as unlistable.
  if (n + 5 >= sizeof pattern) return -1;
  memcpy(pattern, folder, n);
  memcpy(pattern + n, "\\*.*", 5);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern, &fd);
  if (h == INVALID_HANDLE_VALUE) return -1;
  // FindFirstFileA has already filled fd with the first entry, so the callback runs before
  // FindNextFileA is asked for another.
  do {
    if (fn(context, fd.cFileName, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) break;
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return 0;
}

int SeekFile64(FILE* f, int64_t offset, int whence) { return fseeko64(f, offset, whence); }
int64_t TellFile64(FILE* f) { return ftello64(f); }

int64_t FileLength64(FILE* f) {
  if (fseeko64(f, 0, SEEK_END) != 0) return -1;
  return ftello64(f);
}

// FALSE turns off CopyFileA's fail-if-exists mode, so an existing target is replaced.
int CopyDiskFile(const char* from, const char* to) { return CopyFileA(from, to, FALSE) ? 0 : -1; }

int RemoveDiskFolder(const char* path) { return RemoveDirectoryA(path) ? 0 : -1; }

int FindDiskEntry(const char* path, int64_t* size) {
  *size = 0;
  WIN32_FIND_DATAA fd;
  // The path is taken as a search pattern: with wildcards in it, the first match is what gets
  // reported.
  HANDLE h = FindFirstFileA(path, &fd);
  if (h == INVALID_HANDLE_VALUE) return kDiskMissing;
  // One result is enough and fd keeps its data, so the handle is closed before the returns below
  // part ways.
  FindClose(h);
  if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return kDiskFolder;
  *size = (int64_t)(((uint64_t)fd.nFileSizeHigh << 32) | fd.nFileSizeLow);
  // The size is joined from two 32-bit halves: high 1 and low 5 give 4294967301.
  return kDiskFile;
}
