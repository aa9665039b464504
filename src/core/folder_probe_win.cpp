/*
 * Tests the working folder with a temporary file; a failure to create or open it shows only in
 * g_WorkingFolderReadOnly.
 */
#include "core/user_settings.h"
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

int ProbeFolderWritable() {
  char name[MAX_PATH + 1] = {};
  if (!GetTempFileNameA(g_WorkingFolder[0] ? g_WorkingFolder : ".", "ini", 0, name)) {
    g_WorkingFolderReadOnly = 1;
    return 0;
  }
  // Given 0 as its number, GetTempFileNameA has already created the file, so this reopens it for
  // writing.
  int fd = _open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IWRITE);
  if (fd < 0) {
    g_WorkingFolderReadOnly = 1;
    return 0;
  }
  _close(fd);
  _unlink(name);
  return 0;
}
