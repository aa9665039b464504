// The save-data disk seam of the program (Win32).
#include "files/save_file_io.h"

#include <windows.h>

int ReplaceFileAtomically(const char* source, const char* target) {
  return MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

void RemoveFileQuietly(const char* path) { DeleteFileA(path); }

int MakeFolder(const char* path) {
  if (CreateDirectoryA(path, nullptr)) return 0;
  DWORD a = GetFileAttributesA(path);
  return (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) ? 0 : -1;
}
