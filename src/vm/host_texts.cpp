// The byte work of the shell commands, kept platform-free for the tests.
#include "vm/host_commands.h"
#include "core/sjis.h"
#include <cstring>

size_t FilterClipboardText(const char* text, size_t length, char* out) {
  const unsigned char* p = (const unsigned char*)text;
  size_t limit = length < 1024 ? length : 1024;
  size_t o = 0;
  for (size_t i = 0; i < limit;) {
    unsigned char c = p[i];
    if (IsSjisLead(c)) {
      // A character whose second byte lies past the limit is dropped whole.
      if (i + 1 >= limit) break;
      out[o++] = (char)c;
      out[o++] = (char)p[i + 1];
      i += 2;
      continue;
    }
    if (c >= 0x20) out[o++] = (char)c;
    ++i;
  }
  out[o] = 0;
  return o;
}

int MatchRegistryRoot(const char* path, const char** rest) {
  static const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",     "HKEY_LOCAL_MACHINE",
                                       "HKEY_USERS",        "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG",
                                       "HKEY_DYN_DATA"};
  for (int k = 0; k < 7; ++k) {
    size_t n = strlen(kRoots[k]);
    if (!strncmp(path, kRoots[k], n) && path[n] == '\\') {
      *rest = path + n + 1;
      return k;
    }
  }
  return -1;
}
