/*
 * Collects the distinct entry names that match a prefix across the pack set. ListPackEntries opens
 * the packs in index order and hands each to ListOnePack, which loads the directory, unscrambles
 * the names and adds the new ones to the shared vector. PackReader owns the file handle and the
 * directory buffer, so every way out of a pack releases both. An unreadable directory also returns
 * true, which lets the listing go on with the next pack.
 */
#include "files/pack_listing.h"
#include "core/error_report.h"
#include "files/decoding_tables.h"
#include "files/pack_archive.h"
#include <cstdlib>
#include <cstring>

static unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; }

// strncasecmp over nine bytes for ASCII letters only.
static bool SamePrefix(const char* a, const char* b) {
  for (int k = 0; k < 9; ++k) {
    unsigned char x = LowerAscii((unsigned char)a[k]), y = LowerAscii((unsigned char)b[k]);
    if (x != y) return false;
    // Both strings end here, so stopping also keeps the loop from reading past a terminator.
    if (!x) return true;
  }
  return true;
}

static bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (LowerAscii((unsigned char)a[k]) != LowerAscii((unsigned char)b[k])) return false;
  return true;
}

namespace {
struct PackReader {
  PackFileHandle h{};
  uint8_t* dir = nullptr;
  ~PackReader() {
    free(dir);
    ClosePackFile(&h);
  }
};
}  // namespace

// Reads one pack's names; false when the listing is full.
static bool ListOnePack(PackReader& r, const char* prefix, size_t limit, std::vector<std::string>* names, bool* full) {
  uint32_t magic, version, count, dirSize;
  if (ReadPackU32(&r.h, &magic) != 0 || ReadPackU32(&r.h, &version) != 0 || ReadPackU32(&r.h, &count) != 0 ||
      ReadPackU32(&r.h, &dirSize) != 0 || magic != kPackMagic ||
      (int64_t)dirSize > r.h.length - (int64_t)kPackHeaderSize || SeekPackFile(&r.h, kPackHeaderSize) != 0)
    return true;
  r.dir = (uint8_t*)malloc(dirSize ? dirSize : 1);
  if (!r.dir || ReadPackBytes(&r.h, r.dir, dirSize) != 0) return true;
  uint64_t e = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (e + 5 > dirSize) break;
    uint8_t n = PackNameLengthTable[255 - r.dir[e + 4]];
    // An entry takes 27 bytes plus its name: 4 of hash, 1 of length code and 22 of fields behind
    // the name, so a 5-byte name makes 32.
    if (e + 27 + n > dirSize) break;
    char plain[256];
    for (uint32_t i = 0; i < n; ++i) plain[i] = (char)(uint8_t)(~r.dir[e + 5 + i] ^ kPackNameXorKey);
    plain[n] = 0;
    e += 27 + n;
    if (!SamePrefix(plain, prefix)) continue;
    std::string name(plain, strlen(plain));
    bool listed = false;
    for (const std::string& s : *names)
      if (SameName(s, name)) listed = true;
    if (listed) continue;
    // Reached only by a new matching name, so exactly limit names leave *full false; names already
    // in the vector count too.
    if (names->size() >= limit) {
      *full = true;
      return false;
    }
    names->push_back(name);
  }
  return true;
}

int ListPackEntries(const char* prefix, size_t limit, std::vector<std::string>* names, bool* full) {
  *full = false;
  for (int32_t p = 0; p < g_PackIndex.packCount; ++p) {
    char path[1024];
    PackOpenPath(path, sizeof path, (uint32_t)p);
    PackReader r;
    if (OpenPackFile(&r.h, path) != 0) {
      ReportErrorF(901040, 1, g_PackIndex.packNames[p] ? g_PackIndex.packNames[p] : "");
      return -1;
    }
    if (!ListOnePack(r, prefix, limit, names, full)) break;
  }
  return 0;
}
