// The locator's finders and loaders of loose files and memory sources, the
// search order, resource-name resolution and the memory groups.
#include "files/file_locator.h"

#include <cstdlib>
#include <cstring>

#include "core/block_pool.h"
#include "core/engine_lock.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "core/file_system.h"
#include "files/pack_archive.h"
#include "core/object_path.h"

uint8_t g_LooseFilesFirstUnpacked = 0;
uint8_t g_LooseFilesFirstPacked = 0;
// With these defaults an image name is tried as .png, .bmp, .jpg, .gif, .psb and then .webp; a
// zero code is skipped.
uint8_t g_ImageExtensionOrder[8] = {1, 2, 3, 4, 5, 6, 0, 0};
uint8_t g_SoundExtensionOrder[4] = {1, 2, 0, 0};
uint8_t g_PackedMode = 0;
uint8_t g_InsideProgramMode = 0;

MemoryGroup g_MemoryGroups[kMemoryGroupCount];
MemoryListFile** g_MemoryList = nullptr;
int32_t g_MemoryListCount = 0;

// ------------------------------------------------------------ small helpers

static inline bool IsLead(const char* p) { return LeadByteTable[static_cast<unsigned char>(*p)] && p[1]; }

static inline unsigned char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Names compared ignoring ASCII case; second bytes of two-byte characters
// compare exactly.
static bool NamesEqualNoCase(const char* a, const char* b) {
  while (*a && *b) {
    // IsLead has checked that a[1] is not zero, so a b that ends right after the same lead byte
    // differs here, before the two-byte step could carry it past its terminator.
    if (IsLead(a)) {
      if (a[0] != b[0] || a[1] != b[1]) return false;
      a += 2;
      b += 2;
      continue;
    }
    if (AsciiLower(static_cast<unsigned char>(*a)) != AsciiLower(static_cast<unsigned char>(*b))) return false;
    ++a;
    ++b;
  }
  // Equal only when both names ended together: "a.pn" against "a.png" stops with zero against 'g'.
  return *a == *b;
}

// Only the name is lowered, so the suffix must be given in lower case. The suffixes used start
// with '.', which is below the range of Shift-JIS second bytes, so a match cannot begin inside a
// two-byte character.
static bool HasSuffixNoCase(const char* name, const char* suffix) {
  size_t n = strlen(name), s = strlen(suffix);
  if (n < s) return false;
  for (size_t i = 0; i < s; ++i)
    if (AsciiLower(static_cast<unsigned char>(name[n - s + i])) != static_cast<unsigned char>(suffix[i])) return false;
  return true;
}

static void ReplaceSeparator(char* s, char from, char to) {
  for (char* p = s; *p;) {
    // Two-byte characters are stepped over whole, because a Shift-JIS second byte can equal '\'
    // and changing it would corrupt the character.
    if (IsLead(p)) {
      p += 2;
      continue;
    }
    if (*p == from) *p = to;
    ++p;
  }
}

uint8_t FileTypeFromExtension(const char* name) {
  static const struct {
    const char* suffix;
    uint8_t type;
  } kTypes[] = {{".bmp", 1}, {".png", 2}, {".jpg", 3}, {".gif", 4}, {".psd", 7},
                {".qcg", 8}, {".psb", 9}, {".webp", 10}, {".wav", 5}, {".ogg", 6}};
  for (const auto& t : kTypes)
    if (HasSuffixNoCase(name, t.suffix)) return t.type;
  return 0;
}

// ------------------------------------------------------------ finders

int FindMemoryGroupFile(LocatedFile* located, const char* name) {
  // KeepFileInMemoryGroup gets here with the lock already held, so the engine lock must be
  // re-entrant. The group and slot stored below are only positions: once the lock is released they
  // may go stale, which is why LoadFileFromMemoryGroup checks the name again.
  EngineLockGuard lock;
  for (int g = 0; g < kMemoryGroupCount; ++g) {
    const MemoryGroup& group = g_MemoryGroups[g];
    for (int i = 0; i < group.count; ++i) {
      if (group.names[i] && NamesEqualNoCase(group.names[i], name)) {
        located->kind = kSourceMemoryGroup;
        located->group = static_cast<uint32_t>(g);
        located->groupIndex = static_cast<uint32_t>(i);
        located->type = group.types[i];
        return kSourceMemoryGroup;
      }
    }
  }
  return 0;
}

// Leaves the type untouched, so a list hit made through LocateFile carries type 0.
int FindMemoryListFile(LocatedFile* located, const char* name) {
  if (!g_MemoryList) return 0;
  for (int32_t i = 0; i < g_MemoryListCount; ++i) {
    const MemoryListFile* f = g_MemoryList[i];
    if (f && f->name && NamesEqualNoCase(f->name, name)) {
      located->kind = kSourceMemoryList;
      located->listIndex = static_cast<uint32_t>(i);
      return kSourceMemoryList;
    }
  }
  return 0;
}

int FindDiskFile(const char* path) { return DiskEntryKindOf(path) == kDiskFile ? 1 : 0; }

// Inside-program mode overrides both switches and puts packs first; otherwise the packed mode
// picks which of the two switches counts.
static bool LooseFilesFirst() {
  if (g_InsideProgramMode) return false;
  return g_PackedMode ? g_LooseFilesFirstPacked != 0 : g_LooseFilesFirstUnpacked != 0;
}

int LocateFile(LocatedFile* located, const char* path, int wantType) {
  located->kind = kSourceNone;
  located->type = 0;
  if (FindMemoryGroupFile(located, path)) return kSourceMemoryGroup;
  if (FindMemoryListFile(located, path)) return kSourceMemoryList;
  bool looseFirst = LooseFilesFirst();
  for (int step = 0; step < 2; ++step) {
    // Each source gets one of the two steps. With looseFirst true, step 0 is the disk and step 1
    // the packs; with it false, step 0 compares true with false and takes the packs, and step 1
    // takes the disk.
    bool disk = (step == 0) == looseFirst;
    if (disk) {
      if (FindDiskFile(path)) {
        located->kind = kSourceDisk;
        if (wantType) located->type = FileTypeFromExtension(path);
        return kSourceDisk;
      }
    } else {
      int r = FindPackEntry(located, path);
      if (r == kSourcePack) return kSourcePack;
      // A pack failure ends the search at once: when packs come first, a loose file of the same
      // name is not tried.
      if (r < 0) return -2;
    }
  }
  return kSourceNone;
}

// ------------------------------------------------------------ loaders

static void ClearLoaded(LocatedFile* located) {
  located->data = nullptr;
  located->size = 0;
}

int LoadFileFromDisk(LocatedFile* located, const char* path) {
  ClearLoaded(located);
  FILE* f = OpenFileForRead(path);
  if (!f) {
    ReportErrorF(104010, 1, path);
    return -3;
  }
  // The whole file goes into its own buffer with one fread, so stdio needs no buffer; setvbuf has
  // to come before any other operation on the stream.
  setvbuf(f, nullptr, _IONBF, 0);
  int64_t length = FileLength64(f);
  // Measuring the length moves the file position, so the stream is put back to the start before
  // reading.
  if (length < 0 || SeekFile64(f, 0, SEEK_SET) != 0) {
    fclose(f);
    ReportErrorF(104010, 1, path);
    return -3;
  }
  uint32_t size = static_cast<uint32_t>(length);
  // An empty file still asks for one byte, so a successful load has a buffer to hand over even at
  // size 0.
  uint8_t* buffer = static_cast<uint8_t*>(TakePooledBlock(size ? size : 1));
  if (!buffer) {
    fclose(f);
    ReportErrorF(104030, 1, path);
    return -3;
  }
  size_t got = size ? fread(buffer, 1, size, f) : 0;
  fclose(f);
  // A short read counts as a failure. The buffer is not in located yet, so it is freed here and
  // data stays null.
  if (got != size) {
    free(buffer);
    ReportErrorF(104010, 1, path);
    return -3;
  }
  located->data = buffer;
  located->size = size;
  return 0;
}

// Gives the caller a private copy, so freeing or changing a loaded file leaves the memory list or
// group it came from intact.
static int CopyToLocated(LocatedFile* located, const uint8_t* src, uint32_t size, const char* name) {
  uint8_t* buffer = static_cast<uint8_t*>(TakePooledBlock(size ? size : 1));
  if (!buffer) {
    ReportErrorF(104030, 1, name);
    return -3;
  }
  if (size) memcpy(buffer, src, size);
  located->data = buffer;
  located->size = size;
  return 0;
}

int LoadFileFromMemoryList(LocatedFile* located, const char* name) {
  ClearLoaded(located);
  if (!g_MemoryList || located->listIndex >= static_cast<uint32_t>(g_MemoryListCount) ||
      !g_MemoryList[located->listIndex]) {
    ReportErrorF(104010, 1, name);
    return -3;
  }
  const MemoryListFile* f = g_MemoryList[located->listIndex];
  return CopyToLocated(located, f->data, f->size, name);
}

int LoadFileFromMemoryGroup(LocatedFile* located, const char* name) {
  ClearLoaded(located);
  // Held until the copy is finished, so that no eviction can free the data and no removal can
  // shift the slots halfway through.
  EngineLockGuard lock;
  // Another thread may have kept or dropped files since the lookup: when
  // the slot no longer holds the name, look the name up again in its group.
  if (located->group < kMemoryGroupCount) {
    const MemoryGroup& g = g_MemoryGroups[located->group];
    uint32_t i = located->groupIndex;
    if (i >= static_cast<uint32_t>(g.count) || !g.names[i] || !NamesEqualNoCase(g.names[i], name)) {
      for (i = 0; i < static_cast<uint32_t>(g.count); ++i)
        if (g.names[i] && NamesEqualNoCase(g.names[i], name)) break;
      // When no slot matches, i has reached the count, and the range test below turns that into
      // error 104010.
      located->groupIndex = i;
    }
  }
  if (located->group >= kMemoryGroupCount ||
      located->groupIndex >= static_cast<uint32_t>(g_MemoryGroups[located->group].count)) {
    ReportErrorF(104010, 1, name);
    return -3;
  }
  const MemoryGroup& g = g_MemoryGroups[located->group];
  return CopyToLocated(located, g.data[located->groupIndex], g.sizes[located->groupIndex], name);
}

int LoadLocatedFile(LocatedFile* located, const char* name) {
  switch (located->kind) {
    case kSourceDisk:
      return LoadFileFromDisk(located, name);
    case kSourcePack:
      return LoadPackEntry(located, name);
    case kSourceMemoryList:
      return LoadFileFromMemoryList(located, name);
    case kSourceMemoryGroup:
      return LoadFileFromMemoryGroup(located, name);
    default:
      ClearLoaded(located);
      return -3;
  }
}

int ReadEngineFileLocated(const char* name, LocatedFile* located) {
  // Each finder fills only the fields of its own source; the rest stay zero.
  memset(located, 0, sizeof *located);
  int r = LocateFile(located, name, 0);
  if (r == 0) {
    ReportErrorF(104060, 1, name);
    return -1;
  }
  if (r == -1) {
    ReportErrorF(104010, 1, name);
    return -1;
  }
  // LocateFile's -2, a pack that could not be opened, arrives here and is reported apart from a
  // file that was not found.
  if (r < 0) {
    ReportErrorF(901040, 1, name);
    return -1;
  }
  if (LoadLocatedFile(located, name) != 0) {
    ClearLoaded(located);
    return -1;
  }
  return 0;
}

int ReadEngineFile(const char* name, uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  LocatedFile located;
  if (ReadEngineFileLocated(name, &located) != 0) return -1;
  *data = located.data;
  *size = located.size;
  return 0;
}

// ------------------------------------------------------------ resolution

static const char* ImageExtension(uint8_t code) {
  // Indexed by order code, not by ImageFileType: 1 is .png here but .bmp in that enum.
  static const char* const kExt[] = {nullptr, ".png", ".bmp", ".jpg", ".gif", ".psb", ".webp"};
  return code >= 1 && code <= 6 ? kExt[code] : nullptr;
}

static const char* SoundExtension(uint8_t code) {
  return code == 1 ? ".ogg" : code == 2 ? ".wav" : nullptr;
}

static bool HasKnownExtension(const char* name, int mode) {
  // An extension outside the mode's list counts as part of the base name: "a.psd" in image mode is
  // tried as "a.psd.png" and so on.
  static const char* const kImage[] = {".bmp", ".png", ".jpg", ".gif", ".psb", ".webp"};
  static const char* const kSound[] = {".wav", ".ogg"};
  if (mode == kResolveAsGiven) return true;
  if (mode == kResolveImage) {
    for (const char* s : kImage)
      if (HasSuffixNoCase(name, s)) return true;
    return false;
  }
  for (const char* s : kSound)
    if (HasSuffixNoCase(name, s)) return true;
  return false;
}

int ResolveResourceFile(LocatedFile* located, char* outPath, char* name, int mode) {
  if (mode != kResolveImage && mode != kResolveSound && mode != kResolveAsGiven) return -1;
  // The object-path step gets '/' separators; the result is turned back to '\' below, in lower
  // case, before any lookup.
  ReplaceSeparator(name, '\\', '/');
  char resolved[kObjectPathMax + 1];
  int r = ResolveObjectPath(resolved, name, "", 1);
  if (r < 0) return -1;
  ToLowerSjis(resolved);
  ReplaceSeparator(resolved, '/', '\\');
  size_t len = strlen(resolved);

  if (HasKnownExtension(resolved, mode)) {
    memcpy(outPath, resolved, len + 1);
    int found = LocateFile(located, outPath, 1);
    if (found < 0) return -1;
    return found > 0 ? 0 : 1;
  }
  int tableSize = mode == kResolveImage ? 7 : 2;
  // One extension goes through all the sources before the next is tried, so with the default order
  // a loose a.png wins over an a.bmp in a pack, even when packs are searched first.
  for (int i = 0; i < tableSize; ++i) {
    const char* ext =
        mode == kResolveImage ? ImageExtension(g_ImageExtensionOrder[i]) : SoundExtension(g_SoundExtensionOrder[i]);
    if (!ext) continue;
    size_t extLen = strlen(ext);
    // The limit covers the extension. A 256-byte base fits with ".png" at 260 bytes, but with
    // ".webp" it makes 261 and the whole call fails with -1 instead of moving on to the next code.
    if (len + extLen > static_cast<size_t>(kLocatorPathMax)) return -1;
    memcpy(outPath, resolved, len);
    memcpy(outPath + len, ext, extLen + 1);
    int found = LocateFile(located, outPath, 1);
    if (found < 0) return -1;
    if (found > 0) return 0;
  }
  return 1;
}

// ------------------------------------------------------------ memory groups

void RemoveMemoryGroupEntry(int group, int index) {
  EngineLockGuard lock;
  if (group < 0 || group >= kMemoryGroupCount) return;
  MemoryGroup& g = g_MemoryGroups[group];
  if (index < 0 || index >= g.count) return;
  free(g.names[index]);
  // Moving the later entries down keeps slots 0 to count - 1 filled and in order, with the oldest
  // at 0, which the eviction in KeepFileInMemoryGroup relies on.
  for (int i = index; i + 1 < g.count; ++i) {
    g.names[i] = g.names[i + 1];
    g.data[i] = g.data[i + 1];
    g.sizes[i] = g.sizes[i + 1];
    g.types[i] = g.types[i + 1];
  }
  --g.count;
  // The vacated last slot still holds the pointers just moved down, or those of the removed entry;
  // clearing it leaves one owner for each block.
  g.names[g.count] = nullptr;
  g.data[g.count] = nullptr;
  g.sizes[g.count] = 0;
  g.types[g.count] = 0;
}

static char* CopyGroupName(const char* name) {
  char* copy = static_cast<char*>(calloc(kMemoryGroupNameSize, 1));
  if (copy) CopySjis(copy, kMemoryGroupNameSize, name);
  return copy;
}

int KeepFileInMemoryGroup(int group, int position, const char* name, int mode, int evict) {
  if (group < 0 || group >= kMemoryGroupCount) return -1;
  constexpr size_t kNameMax = 4095;
  size_t nameLen = strlen(name);
  if (nameLen > kNameMax) return -1;
  // ResolveResourceFile rewrites the name it is given, so it works on a copy of the caller's
  // constant string.
  char work[kNameMax + 1];
  memcpy(work, name, nameLen + 1);

  // The whole step runs under the lock: the sound thread looks files up in
  // the groups, and the group must not change between the check for an
  // existing entry and the store.
  EngineLockGuard lock;
  LocatedFile located;
  memset(&located, 0, sizeof located);
  char resolved[kLocatorPathMax + 1];
  int r = ResolveResourceFile(&located, resolved, work, mode);
  if (r < 0) return -1;
  // A file that does not exist counts as done and leaves the group unchanged.
  if (r == 1) return 0;

  MemoryGroup& g = g_MemoryGroups[group];
  // A file already in this group is moved to the end without reloading, which makes it the last to
  // be evicted. A hit in another group goes on to the load below, and this group gets its own
  // copy.
  if (located.kind == kSourceMemoryGroup && located.group == static_cast<uint32_t>(group) &&
      located.groupIndex < static_cast<uint32_t>(g.count)) {
    // Copied before the entry is removed, so that running out of memory leaves the group as it
    // was.
    char* copy = CopyGroupName(resolved);
    if (!copy) {
      ReportError(100010, 1);
      return -1;
    }
    int i = static_cast<int>(located.groupIndex);
    // Taken before the removal, which shifts the slots and leaves the data block to this function.
    uint8_t* data = g.data[i];
    uint32_t size = g.sizes[i];
    uint8_t type = g.types[i];
    RemoveMemoryGroupEntry(group, i);
    int slot = g.count;  // the last occupied slot once stored again
    g.names[slot] = copy;
    g.data[slot] = data;
    g.sizes[slot] = size;
    g.types[slot] = type;
    ++g.count;
    return 0;
  }

  uint8_t type = located.type;
  // Loading comes before the eviction, so a failed load costs the group nothing.
  if (LoadLocatedFile(&located, resolved) != 0) return -1;
  char* copy = CopyGroupName(resolved);
  if (!copy) {
    free(located.data);
    ReportError(100010, 1);
    return -1;
  }
  // A caller's position other than the count would leave a gap or overwrite
  // a live slot: the new entry always goes to the end.
  (void)position;
  // A non-zero evict drops the oldest entry even when there is room; otherwise that happens only
  // at 513 entries. The count then falls to 512 and the new file takes slot 512, the last one.
  if ((evict || g.count >= kMemoryGroupSlots) && g.count > 0) {
    // RemoveMemoryGroupEntry frees only the name, so the data has to be freed first, while its
    // pointer is still in slot 0.
    free(g.data[0]);
    g.data[0] = nullptr;
    RemoveMemoryGroupEntry(group, 0);
  }
  int slot = g.count;
  g.names[slot] = copy;
  // The group owns the loaded buffer from here on, until eviction or ClearMemoryGroups frees it.
  g.data[slot] = located.data;
  g.sizes[slot] = located.size;
  g.types[slot] = type;
  ++g.count;
  return 0;
}

void ClearMemoryGroups() {
  EngineLockGuard lock;
  for (auto& g : g_MemoryGroups) {
    for (int i = 0; i < g.count; ++i) {
      free(g.names[i]);
      free(g.data[i]);
    }
    // Zeroes the count along with the freed pointers, so a second call finds nothing to free.
    memset(&g, 0, sizeof g);
  }
}
