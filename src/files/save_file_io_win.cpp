// The file writers' disk seam of the program (Win32).
#include "files/save_file_io.h"
#include "core/file_system.h"

#include <windows.h>
#include <io.h>

#include <cerrno>

// The C runtime's reason for the last system error, for the callers' reports.
static void SetErrnoFromSystem() {
  switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: errno = EACCES; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    default: errno = EIO; break;
  }
}

// Only what the C library has already handed to the system is forced out here, so the caller must
// fflush f first.
int FlushFileToDisk(FILE* f) {
  HANDLE h = (HANDLE)_get_osfhandle(_fileno(f));
  if (h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h)) {
    SetErrnoFromSystem();
    return -1;
  }
  return 0;
}

bool IsDeviceFile(const char* path) {
  // Access 0 is enough to query the type, and full sharing avoids conflicts with other open
  // handles. Backup semantics lets a folder open too; it reports a disk type and so gives false.
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD type = GetFileType(h);
  CloseHandle(h);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

int ReplaceFileAtomically(const char* source, const char* target) {
  if (MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  SetErrnoFromSystem();
  return -1;
}

void RemoveFileQuietly(const char* path) { RemoveDiskFile(path); }

int MakeFolder(const char* path) {
  if (CreateDirectoryA(path, nullptr)) return 0;
  // Creation also fails when the name exists, so the attributes decide: an existing folder counts
  // as success, a plain file of that name gives -1.
  DWORD a = GetFileAttributesA(path);
  return (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) ? 0 : -1;
}
