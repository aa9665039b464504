// The disk seam of the native build: engine paths use '\', the host '/'.
#include "core/file_system.h"
#include "core/sjis.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// Turns '\' separators into '/' one character at a time. A byte pair such as 83 5C is stepped over
// whole, while a 5C standing alone becomes '/'.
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
FILE* OpenFileForAppend(const char* path) { return fopen(HostPath(path).c_str(), "ab"); }
int RemoveDiskFile(const char* path) { return remove(HostPath(path).c_str()) == 0 ? 0 : -1; }

OpenFaultHook g_OpenFaultHook = nullptr;

int OpenExistingFile(const char* path, FILE** file, int* error) {
  *file = nullptr;
  *error = 0;
  std::string host = HostPath(path);
  // The hook sees the engine path as the caller gave it, before conversion. A non-zero answer
  // skips fopen and, stored in errno, becomes the number reported below.
  int fault = g_OpenFaultHook ? g_OpenFaultHook(path) : 0;
  errno = fault;
  FILE* f = fault ? nullptr : fopen(host.c_str(), "rb");
  struct stat st;
  if (!f) {
    // Saved before lstat, which overwrites errno when it fails. EIO stands in when no cause was
    // recorded, so kOpenFailed never comes with error 0.
    int why = errno ? errno : EIO;
    // lstat: a link that leads nowhere is still an entry a write would replace.
    if (lstat(host.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return kOpenMissing;
    *error = why;
    return kOpenFailed;
  }
  // The C runtime opens a folder for reading here; the program's does not.
  errno = 0;
  // Asks about the open handle rather than the path, so the answer holds for what was really
  // opened even if the name has since changed hands.
  bool known = fstat(fileno(f), &st) == 0;
  if (!known || S_ISDIR(st.st_mode)) {
    *error = known ? EISDIR : (errno ? errno : EIO);
    fclose(f);
    return kOpenFailed;
  }
  *file = f;
  return kOpenOk;
}

int DiskEntryKindOf(const char* path) {
  struct stat st;
  // stat follows links, so a link that leads nowhere counts as missing here, although
  // OpenExistingFile reports it as kOpenFailed.
  if (stat(HostPath(path).c_str(), &st) != 0) return kDiskMissing;
  return S_ISDIR(st.st_mode) ? kDiskFolder : kDiskFile;
}

int ListFolder(const char* folder, FolderEntryFn fn, void* context) {
  std::string host = HostPath(folder);
  DIR* d = opendir(host.c_str());
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    std::string full = host + "/" + e->d_name;
    struct stat st;
    // An entry whose stat fails is still passed on, as a non-folder.
    bool isFolder = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (fn(context, e->d_name, isFolder)) break;
  }
  closedir(d);
  return 0;
}

int SeekFile64(FILE* f, int64_t offset, int whence) { return fseeko(f, static_cast<off_t>(offset), whence); }
int64_t TellFile64(FILE* f) { return static_cast<int64_t>(ftello(f)); }

int64_t FileLength64(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(ftello(f));
}

int CopyDiskFile(const char* from, const char* to) {
  FILE* in = fopen(HostPath(from).c_str(), "rb");
  if (!in) return -1;
  // Opened only after the source, because "wb" empties an existing target: a source that cannot be
  // opened leaves the target untouched.
  FILE* out = fopen(HostPath(to).c_str(), "wb");
  if (!out) {
    fclose(in);
    return -1;
  }
  char buffer[65536];
  bool ok = true;
  size_t n;
  while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
  // fread gives 0 both at the end of the file and on a read error; ferror tells the two apart.
  ok = ok && !ferror(in);
  fclose(in);
  // fclose writes out what is still buffered, so a full disk may show only here. It stands first
  // in the condition so that the file is closed even when ok is already false.
  return (fclose(out) == 0 && ok) ? 0 : -1;
}

int RemoveDiskFolder(const char* path) { return rmdir(HostPath(path).c_str()) == 0 ? 0 : -1; }

int FindDiskEntry(const char* path, int64_t* size) {
  *size = 0;
  std::string host = HostPath(path);
  // As the system's search: a name with a trailing separator finds nothing.
  if (host.empty() || host.back() == '/') return kDiskMissing;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return kDiskMissing;
  // The size stays at the 0 set on entry.
  if (S_ISDIR(st.st_mode)) return kDiskFolder;
  *size = (int64_t)st.st_size;
  return kDiskFile;
}
