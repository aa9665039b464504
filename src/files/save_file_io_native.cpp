// The file writers' disk seam of the native build: engine paths use '\', the host '/'.
#include "files/save_file_io.h"
#include "core/file_system.h"
#include "core/sjis.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

static std::string HostPath(const char* path) {
  std::string s(path);
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsSjisLead(c)) {
      ++i;
      continue;
    }
    if (c == '\\') s[i] = '/';
  }
  return s;
}

int FlushFileToDisk(FILE* f) { return fsync(fileno(f)) == 0 ? 0 : -1; }

bool IsDeviceFile(const char* path) {
  struct stat st;
  if (stat(HostPath(path).c_str(), &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

int ReplaceFileAtomically(const char* source, const char* target) {
  std::string to = HostPath(target);
  if (rename(HostPath(source).c_str(), to.c_str()) != 0) return -1;
  // The new name reaches the disk with its folder (as MOVEFILE_WRITE_THROUGH
  // does in the program); the rename has happened whatever this answers.
  size_t slash = to.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  return 0;
}

void RemoveFileQuietly(const char* path) { RemoveDiskFile(path); }

int MakeFolder(const char* path) {
  std::string p = HostPath(path);
  if (mkdir(p.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat st;
    return (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
  }
  return -1;
}
