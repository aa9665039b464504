// The disk seam of the native build: engine paths use '\', the host '/'.
#include "files/file_system.h"
#include "core/sjis.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

static std::string HostPath(const char* path) {
  std::string s(path);
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsSjisLead(c)) {
      ++i;  // a second byte equal to '\' is part of its character
      continue;
    }
    if (c == '\\') s[i] = '/';
  }
  return s;
}

FILE* OpenFileForRead(const char* path) { return fopen(HostPath(path).c_str(), "rb"); }
FILE* OpenFileForWrite(const char* path) { return fopen(HostPath(path).c_str(), "wb"); }

int DiskEntryKindOf(const char* path) {
  struct stat st;
  // Whatever makes stat fail, the path counts as missing. Links are followed, and anything that is
  // not a folder counts as a file.
  if (stat(HostPath(path).c_str(), &st) != 0) return kDiskMissing;
  return S_ISDIR(st.st_mode) ? kDiskFolder : kDiskFile;
}

int ListFolder(const char* folder, FolderEntryFn fn, void* context) {
  std::string host = HostPath(folder);
  DIR* d = opendir(host.c_str());
  if (!d) return -1;
  // The callback also receives "." and "..", in whatever order the host lists them. A non-zero
  // return from it stops the walk, and the result is still 0.
  while (dirent* e = readdir(d)) {
    std::string full = host + "/" + e->d_name;
    struct stat st;
    // An entry that cannot be examined is passed on as not a folder.
    bool isFolder = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (fn(context, e->d_name, isFolder)) break;
  }
  closedir(d);
  return 0;
}

int SeekFile64(FILE* f, int64_t offset, int whence) { return fseeko(f, static_cast<off_t>(offset), whence); }
int64_t TellFile64(FILE* f) { return static_cast<int64_t>(ftello(f)); }

// Leaves the position at the end of the file, so a caller must seek back before reading.
int64_t FileLength64(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(ftello(f));
}
