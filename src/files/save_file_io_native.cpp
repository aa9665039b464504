// The file writers' disk seam of the native build: engine paths use '\', the host '/'.
#include "files/save_file_io.h"
#include "core/sjis.h"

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
  return rename(HostPath(source).c_str(), HostPath(target).c_str()) == 0 ? 0 : -1;
}

void RemoveFileQuietly(const char* path) { remove(HostPath(path).c_str()); }

int MakeFolder(const char* path) {
  std::string p = HostPath(path);
  if (mkdir(p.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat st;
    return (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
  }
  return -1;
}
