/*
 * Tests the working folder by creating and deleting a uniquely named file; failure shows only in
 * g_WorkingFolderReadOnly, as the result is 0 either way.
 */
#include "core/user_settings.h"
#include "core/sjis.h"
#include <cstdlib>
#include <unistd.h>

int ProbeFolderWritable() {
  char name[kPathMax * 2];
  FormatSjis(name, sizeof name, "%s/iniXXXXXX", g_WorkingFolder[0] ? g_WorkingFolder : ".");
  int fd = mkstemp(name);
  if (fd < 0) {
    g_WorkingFolderReadOnly = 1;
    return 0;
  }
  close(fd);
  unlink(name);
  return 0;
}
