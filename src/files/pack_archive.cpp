// Pack archives. Every size, count and offset read from a pack is checked
// against the bytes that are really there before it is used: a damaged or
// hostile pack ends in a numbered error, never in a read outside a buffer
// or a wrapped allocation.
#include "files/pack_archive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "files/appended_data.h"
#include "core/block_pool.h"
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "files/compression.h"
#include "files/decoding_tables.h"
#include "core/file_system.h"
#include "files/hashes.h"
#include "core/object_path.h"
#include "core/byte_order.h"

PackIndex g_PackIndex;

static uint32_t s_packFileCounts[kPackListMax];
// Update packs found by the scan, kept aside until every other pack is in.
static char* s_updatePaths[10];

static const char kEngineConfigName[] = "kzbin\\kzcfg.qbn";
static const char kSurveyFailed[] = "パックファイルの調査に失敗しました。";

// ------------------------------------------------------------ helpers

static inline unsigned char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

static bool EqualNoCase(const char* a, size_t an, const char* b, size_t bn) {
  if (an != bn) return false;
  for (size_t i = 0; i < an; ++i) {
    if (LeadByteTable[static_cast<unsigned char>(a[i])] && i + 1 < an) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (AsciiLower(static_cast<unsigned char>(a[i])) != AsciiLower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Names are stored complemented and XORed with the key: one XOR with the
// complemented key, which the compiler can apply many bytes at a time.
static void UnscrambleInPlace(uint8_t* bytes, uint32_t n) {
  const uint8_t key = static_cast<uint8_t>(~kPackNameXorKey);
  for (uint32_t i = 0; i < n; ++i) bytes[i] ^= key;
}

static char* CopyString(const char* s) {
  size_t n = strlen(s);
  char* c = static_cast<char*>(malloc(n + 1));
  if (c) memcpy(c, s, n + 1);
  return c;
}

// "update1".."update9" as the file name without folder and extension.
static int UpdateNumber(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p) {
    if (LeadByteTable[static_cast<unsigned char>(*p)] && p[1]) {
      ++p;
      continue;
    }
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  size_t n = strlen(base);
  const char* dot = strrchr(base, '.');
  if (dot) n = static_cast<size_t>(dot - base);
  if (n != 7) return 0;
  static const char kWord[] = "update";
  for (int i = 0; i < 6; ++i)
    if (AsciiLower(static_cast<unsigned char>(base[i])) != kWord[i]) return 0;
  return (base[6] >= '1' && base[6] <= '9') ? base[6] - '0' : 0;
}

// ------------------------------------------------------------ handle

int64_t InsidePackBase() { return static_cast<int64_t>(g_AppendedBuildSize) + static_cast<int64_t>(g_AppendedDataOffset); }

int OpenPackFile(PackFileHandle* handle, const char* path) {
  handle->open = 0;
  handle->file = nullptr;
  int64_t base = 0;
  FILE* f;
  if (g_InsideProgramMode) {
    f = OpenFileForRead(g_ProgramPath);
    base = InsidePackBase();
  } else {
    f = OpenFileForRead(path);
  }
  if (!f) return -1;
  int64_t length = FileLength64(f);
  if (length < base || SeekFile64(f, base, SEEK_SET) != 0) {
    fclose(f);
    return -1;
  }
  handle->file = f;
  handle->base = base;
  handle->length = length - base;
  handle->open = 1;
  return 0;
}

int SeekPackFile(PackFileHandle* handle, int64_t offset) {
  if (offset < 0 || offset > handle->length) return -1;
  return SeekFile64(handle->file, handle->base + offset, SEEK_SET) == 0 ? 0 : -1;
}

int64_t TellPackFile(PackFileHandle* handle) { return TellFile64(handle->file) - handle->base; }

int ReadPackBytes(PackFileHandle* handle, void* buffer, uint32_t n) {
  if (n == 0) return 0;
  return fread(buffer, 1, n, handle->file) == n ? 0 : -1;
}

int ReadPackByte(PackFileHandle* handle, uint8_t* value) { return ReadPackBytes(handle, value, 1); }

int ReadPackU32(PackFileHandle* handle, uint32_t* value) {
  uint8_t b[4];
  if (ReadPackBytes(handle, b, 4) != 0) return -1;
  *value = ReadU32(b);
  return 0;
}

int ReadPackInt64(PackFileHandle* handle, int64_t* value) {
  uint8_t b[8];
  if (ReadPackBytes(handle, b, 8) != 0) return -1;
  *value = static_cast<int64_t>(ReadU64(b));
  return 0;
}

void ClosePackFile(PackFileHandle* handle) {
  if (handle->open && handle->file) fclose(handle->file);
  handle->file = nullptr;
  handle->open = 0;
}

void PackOpenPath(char* out, size_t outSize, uint32_t packNumber) {
  const char* name = packNumber < static_cast<uint32_t>(g_PackIndex.packCount) && g_PackIndex.packNames[packNumber]
                         ? g_PackIndex.packNames[packNumber]
                         : "";
  if (g_PackedMode)
    FormatSjis(out, outSize, "%s", name);
  else
    FormatSjis(out, outSize, "%s%s", g_ProgramFolder, name);
}

// ------------------------------------------------------------ registration

void ResetPacks() {
  PackIndex& x = g_PackIndex;
  for (auto& n : x.packNames) free(n);
  for (auto& a : x.nameArenas) free(a);
  free(x.hashes);
  free(x.packNumbers);
  free(x.namePositions);
  free(x.nameOffsets);
  free(x.disabled);
  memset(&x, 0, sizeof x);
  memset(s_packFileCounts, 0, sizeof s_packFileCounts);
  for (auto& p : s_updatePaths) {
    free(p);
    p = nullptr;
  }
}

int RegisterPackFile(const char* path) {
  PackIndex& x = g_PackIndex;
  int slot = x.packCount;
  if (slot >= kPackListMax) {
    ReportErrorF(104130, 1, kPackListMax);
    return -1;
  }
  char* copy = CopyString(path);
  if (!copy) {
    ReportError(100010, 1);
    return -1;
  }
  free(x.packNames[slot]);
  x.packNames[slot] = copy;

  PackFileHandle h;
  if (OpenPackFile(&h, path) != 0) {
    ReportErrorF(901040, 1, path);
    return -2;
  }
  uint32_t magic = 0, version = 0, count = 0;
  bool whole = ReadPackU32(&h, &magic) == 0 && ReadPackU32(&h, &version) == 0 && ReadPackU32(&h, &count) == 0;
  ClosePackFile(&h);
  if (!whole || magic != kPackMagic) return 0;  // not a pack: ignored, not counted
  if (version < kPackMinVersion) {
    ReportErrorF(104120, 1, path);
    return -1;
  }
  // 64-bit sum: a huge count must not wrap the running total.
  uint64_t total = static_cast<uint64_t>(x.fileTotal) + count;
  if (total >= kPackFileTotalMax) {
    ReportErrorF(104140, 1, static_cast<int>(kPackFileTotalMax));
    return -1;
  }
  x.fileTotal = static_cast<uint32_t>(total);
  s_packFileCounts[slot] = count;
  x.packCount = slot + 1;
  if (x.packCount >= kPackListMax) {
    ReportErrorF(104130, 1, kPackListMax);
    return -1;
  }
  return 0;
}

namespace {

struct ScanFolder {
  char* path;
  uint8_t depth;
};

constexpr int kScanQueueMax = 1000;
constexpr int kScanDepthMax = 32;

struct ScanState {
  ScanFolder* queue;
  int count;
  int current;
  int maximumDepth;
  int failed;
};

bool EndsWithQpf(const char* name) {
  size_t n = strlen(name);
  if (n < 4) return false;
  const char* s = name + n - 4;
  return s[0] == '.' && AsciiLower(s[1]) == 'q' && AsciiLower(s[2]) == 'p' && AsciiLower(s[3]) == 'f';
}

int ScanEntry(void* context, const char* name, bool isFolder) {
  ScanState* st = static_cast<ScanState*>(context);
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  const ScanFolder& here = st->queue[st->current];
  size_t folderLen = strlen(here.path), nameLen = strlen(name);
  char* path = static_cast<char*>(malloc(folderLen + nameLen + 2));
  if (!path) {
    ReportError(100010, 1);
    st->failed = 1;
    return 1;
  }
  memcpy(path, here.path, folderLen);
  path[folderLen] = '\\';
  memcpy(path + folderLen + 1, name, nameLen + 1);

  if (!isFolder) {
    if (EndsWithQpf(name)) {
      ToLowerSjis(path);
      int k = UpdateNumber(path);
      if (k) {
        free(s_updatePaths[k]);
        s_updatePaths[k] = path;
        return 0;
      }
      int r = RegisterPackFile(path);
      free(path);
      if (r != 0) {
        st->failed = 1;
        return 1;
      }
      return 0;
    }
    free(path);
    return 0;
  }
  if (nameLen == 3 && AsciiLower(name[0]) == 'p' && AsciiLower(name[1]) == 'a' && AsciiLower(name[2]) == 'c' &&
      here.depth <= st->maximumDepth) {
    if (st->count >= kScanQueueMax) {
      free(path);
      ReportError(104110, 1);
      st->failed = 1;
      return 1;
    }
    if (here.depth >= kScanDepthMax) {
      free(path);
      ReportError(104111, 1);
      st->failed = 1;
      return 1;
    }
    st->queue[st->count].path = path;
    st->queue[st->count].depth = static_cast<uint8_t>(here.depth + 1);
    ++st->count;
    return 0;
  }
  free(path);
  return 0;
}

}  // namespace

int FindPackFiles(int maximumDepth, const char* startFolder) {
  ScanState st{};
  st.queue = static_cast<ScanFolder*>(calloc(kScanQueueMax, sizeof(ScanFolder)));
  if (!st.queue) {
    ReportError(100010, 1);
    return -1;
  }
  st.maximumDepth = maximumDepth;
  st.queue[0].path = CopyString(startFolder);
  st.queue[0].depth = 1;
  st.count = 1;
  if (!st.queue[0].path) {
    free(st.queue);
    ReportError(100010, 1);
    return -1;
  }
  for (st.current = 0; st.current < st.count && !st.failed; ++st.current)
    ListFolder(st.queue[st.current].path, ScanEntry, &st);
  for (int i = 0; i < st.count; ++i) free(st.queue[i].path);
  free(st.queue);
  return st.failed ? -1 : 0;
}

// ------------------------------------------------------------ set-up

namespace {

// Hash chains over the slots read so far, so that the duplicate check walks
// only the earlier slots of equal hash bucket; their names are read from
// the name arenas kept in the index.
struct SetupChains {
  uint32_t* chainHead = nullptr;
  uint32_t* chainNext = nullptr;
  uint32_t mask = 0;
  ~SetupChains() {
    free(chainHead);
    free(chainNext);
  }
  bool Init(uint32_t slots) {
    uint32_t buckets = 1;
    while (buckets < slots) buckets <<= 1;
    mask = buckets - 1;
    chainNext = static_cast<uint32_t*>(malloc((slots + 1) * sizeof(uint32_t)));
    chainHead = static_cast<uint32_t*>(malloc(buckets * sizeof(uint32_t)));
    if (!chainNext || !chainHead) return false;
    memset(chainHead, 0xFF, buckets * sizeof(uint32_t));
    return true;
  }
  void Add(uint32_t slot, uint32_t hash) {
    chainNext[slot] = chainHead[hash & mask];
    chainHead[hash & mask] = slot;
  }
};

// The unscrambled name of a slot and its length; the type byte follows the
// name.
static inline const char* SlotName(const PackIndex& x, uint32_t slot, uint8_t* n) {
  const uint8_t* at = x.nameArenas[x.packNumbers[slot]] + x.nameOffsets[slot];
  *n = at[0];
  return reinterpret_cast<const char*>(at + 1);
}

// Bytes of a directory entry besides its name: hash, length code, type,
// method, two sizes, offset and data hash; of these the arena keeps two
// (the length and the type).
constexpr uint32_t kEntryFixedBytes = 27;
constexpr uint32_t kArenaFixedBytes = 2;
// The directory is read through a window of this size, so that only the
// names take fresh memory, not the whole directory.
constexpr uint32_t kDirectoryWindow = 65536;

struct HeapBuffer {
  uint8_t* p = nullptr;
  ~HeapBuffer() { free(p); }
};

struct PooledBuffer {
  uint8_t* p = nullptr;
  ~PooledBuffer() { GivePooledBlock(p); }
};

struct PackGuard {
  PackFileHandle h{};
  ~PackGuard() { ClosePackFile(&h); }
};

int ReadPackDirectory(uint32_t p, uint32_t& nextSlot, SetupChains& chains) {
  PackIndex& x = g_PackIndex;
  char path[1024];
  PackOpenPath(path, sizeof path, p);
  PackGuard g;
  if (OpenPackFile(&g.h, path) != 0) {
    ReportErrorF(901040, 1, x.packNames[p]);
    return -1;
  }
  uint32_t magic, version, count, dirSize;
  if (ReadPackU32(&g.h, &magic) != 0 || ReadPackU32(&g.h, &version) != 0 || ReadPackU32(&g.h, &count) != 0 ||
      ReadPackU32(&g.h, &dirSize) != 0 || magic != kPackMagic || count != s_packFileCounts[p] ||
      static_cast<int64_t>(dirSize) > g.h.length - static_cast<int64_t>(kPackHeaderSize) ||
      SeekPackFile(&g.h, kPackHeaderSize) != 0) {
    ShowMessageF("", kSurveyFailed);
    return -1;
  }
  // An entry keeps fewer bytes in the arena than it takes in the directory,
  // so the directory's size bounds the arena; only the pages the names
  // reach are ever touched.
  uint8_t* arena = static_cast<uint8_t*>(malloc(dirSize ? static_cast<size_t>(dirSize) : 1));
  HeapBuffer window;
  window.p = static_cast<uint8_t*>(malloc(kDirectoryWindow));
  if (!arena || !window.p) {
    free(arena);
    ReportError(100010, 1);
    return -1;
  }
  free(x.nameArenas[p]);
  x.nameArenas[p] = arena;
  // Directory bytes [windowBegin, windowEnd) are in the window; an entry
  // (at most kEntryFixedBytes + 255 bytes) is made whole in it before use.
  uint32_t windowBegin = 0, windowEnd = 0, used = 0;
  auto fill = [&](uint32_t e, uint32_t need) {
    if (static_cast<uint64_t>(e) + need <= windowEnd) return true;
    uint32_t kept = windowEnd - e;
    memmove(window.p, window.p + (e - windowBegin), kept);
    uint32_t more = std::min(kDirectoryWindow - kept, dirSize - windowEnd);
    if (ReadPackBytes(&g.h, window.p + kept, more) != 0) return false;
    windowBegin = e;
    windowEnd += more;
    return true;
  };
  bool isUpdate = UpdateNumber(x.packNames[p]) != 0;
  uint32_t e = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (static_cast<uint64_t>(e) + 5 > dirSize || !fill(e, 5)) {
      ShowMessageF("", kSurveyFailed);
      return -1;
    }
    const uint8_t* entry = window.p + (e - windowBegin);
    uint32_t hash = ReadU32(entry);
    uint8_t n = PackNameLengthTable[255 - entry[4]];
    if (static_cast<uint64_t>(e) + kEntryFixedBytes + n > dirSize || !fill(e, kEntryFixedBytes + n)) {
      ShowMessageF("", kSurveyFailed);
      return -1;
    }
    entry = window.p + (e - windowBegin);
    uint32_t s = nextSlot++;
    x.hashes[s] = hash;
    x.packNumbers[s] = p;
    x.namePositions[s] = kPackHeaderSize + e + 4;
    x.nameOffsets[s] = used;
    x.disabled[s] = 0;
    uint8_t* kept = arena + used;
    kept[0] = n;
    memcpy(kept + 1, entry + 5, n + 1u);  // the name and the type byte
    UnscrambleInPlace(kept + 1, n);
    used += n + kArenaFixedBytes;
    const char* name = reinterpret_cast<const char*>(kept + 1);
    if (EqualNoCase(name, n, kEngineConfigName, sizeof kEngineConfigName - 1)) {
      g_PackedMode = 1;
      g_ReleaseFlag = 1;
    }
    // A disabled slot's hash was changed, so the hash test alone passes
    // only slots still in force.
    for (uint32_t c = chains.chainHead[hash & chains.mask]; c != 0xFFFFFFFFu; c = chains.chainNext[c]) {
      if (x.hashes[c] != hash || x.disabled[c]) continue;
      uint8_t cn;
      const char* earlier = SlotName(x, c, &cn);
      if (!EqualNoCase(earlier, cn, name, n)) continue;
      if (!isUpdate) {
        char text[256];
        memcpy(text, name, n);
        text[n] = '\0';
        ReportErrorF(104150, 0, text);
        return -1;
      }
      x.hashes[c] = x.hashes[c] == 0 ? 1 : 0;
      x.disabled[c] = 1;
    }
    chains.Add(s, hash);
    e += kEntryFixedBytes + n;
  }
  return 0;
}

// Sorts the index arrays together by hash, ascending as unsigned values, in
// place (a first-time set-up pays for every fresh page): the rows are moved
// to their bucket by 11 bits of the hash, the top ones first; a bucket of
// a few dozen rows is put in order by insertion, a larger one by the next
// bits, so that no choice of hashes makes the work grow faster than the
// rows. A lookup takes the first slot of equal hash that is in force, and
// equal hashes differ in name or are disabled, so the order among them
// decides nothing.
void SwapRows(PackIndex& x, uint32_t i, uint32_t j) {
  std::swap(x.hashes[i], x.hashes[j]);
  std::swap(x.packNumbers[i], x.packNumbers[j]);
  std::swap(x.namePositions[i], x.namePositions[j]);
  std::swap(x.nameOffsets[i], x.nameOffsets[j]);
  std::swap(x.disabled[i], x.disabled[j]);
}

constexpr uint32_t kInsertionRows = 32;

// Rows [begin, end) agree in the hash bits above shift + 11.
void SortIndexRange(uint32_t begin, uint32_t end, int shift) {
  PackIndex& x = g_PackIndex;
  if (end - begin <= kInsertionRows) {
    for (uint32_t i = begin + 1; i < end; ++i)
      for (uint32_t j = i; j > begin && x.hashes[j - 1] > x.hashes[j]; --j) SwapRows(x, j - 1, j);
    return;
  }
  constexpr uint32_t kBuckets = 2048;
  uint32_t next[kBuckets] = {}, last[kBuckets];
  auto digit = [shift](uint32_t h) { return (h >> shift) & (kBuckets - 1); };
  for (uint32_t i = begin; i < end; ++i) ++next[digit(x.hashes[i])];
  uint32_t sum = begin;
  for (uint32_t b = 0; b < kBuckets; ++b) {
    uint32_t n = next[b];
    next[b] = sum;
    sum += n;
    last[b] = sum;
  }
  uint32_t from = begin;
  for (uint32_t b = 0; b < kBuckets; ++b) {
    // Each row met is swapped into its own bucket until this one is full.
    while (next[b] < last[b]) {
      uint32_t i = next[b];
      uint32_t d = digit(x.hashes[i]);
      if (d == b)
        ++next[b];
      else
        SwapRows(x, i, next[d]++);
    }
    // Below the lowest bits the hashes of a bucket are equal.
    if (shift > 0) SortIndexRange(from, last[b], shift > 11 ? shift - 11 : 0);
    from = last[b];
  }
}

void SortIndexByHash(uint32_t count) { SortIndexRange(0, count, 21); }

}  // namespace

int SetUpPacks() {
  BuildFileDecodingTables();
  ResetPacks();
  PackIndex& x = g_PackIndex;
  if (g_InsideProgramMode) {
    const char inside[2] = {1, 0};
    if (RegisterPackFile(inside) != 0) return -1;
  } else {
    if (FindPackFiles(1, ".") != 0) return -1;
    for (int k = 1; k <= 9; ++k) {
      if (!s_updatePaths[k]) continue;
      int r = RegisterPackFile(s_updatePaths[k]);
      free(s_updatePaths[k]);
      s_updatePaths[k] = nullptr;
      if (r != 0) return -1;
    }
  }
  uint32_t total = x.fileTotal;
  size_t slots = total ? total : 1;
  x.hashes = static_cast<uint32_t*>(malloc(slots * sizeof(uint32_t)));
  x.packNumbers = static_cast<uint32_t*>(malloc(slots * sizeof(uint32_t)));
  x.namePositions = static_cast<uint32_t*>(malloc(slots * sizeof(uint32_t)));
  x.nameOffsets = static_cast<uint32_t*>(malloc(slots * sizeof(uint32_t)));
  x.disabled = static_cast<uint8_t*>(malloc(slots));
  SetupChains chains;
  if (!x.hashes || !x.packNumbers || !x.namePositions || !x.nameOffsets || !x.disabled || !chains.Init(total)) {
    ReportError(100010, 1);
    return -1;
  }
  uint32_t next = 0;
  for (int p = 0; p < x.packCount; ++p)
    if (ReadPackDirectory(static_cast<uint32_t>(p), next, chains) != 0) return -1;
  x.slotCount = next;

  SortIndexByHash(next);
  return 0;
}

// ------------------------------------------------------------ lookup and load

int FindPackEntry(LocatedFile* located, const char* name) {
  PackIndex& x = g_PackIndex;
  if (!x.hashes || x.slotCount == 0) return 0;
  size_t nameLen = strlen(name);
  uint32_t hash = MurmurHash2(name, nameLen);
  uint32_t s = static_cast<uint32_t>(std::lower_bound(x.hashes, x.hashes + x.slotCount, hash) - x.hashes);
  for (; s < x.slotCount && x.hashes[s] == hash; ++s) {
    if (x.disabled[s]) continue;
    uint8_t n;
    const char* stored = SlotName(x, s, &n);
    if (!EqualNoCase(stored, n, name, nameLen)) continue;
    located->kind = kSourcePack;
    located->type = static_cast<uint8_t>(stored[n]);
    located->entryFieldPosition = static_cast<int64_t>(x.namePositions[s]) + 2 + n;
    located->packIndexPosition = s;
    located->packNumber = x.packNumbers[s];
    return kSourcePack;
  }
  return 0;
}

int VerifyAndRepairPackData(PackFileHandle* handle, uint8_t* data, uint32_t length, uint32_t expectedHash) {
  if (MurmurHash2(data, length) == expectedHash) return 0;
  uint32_t parityLength, blockCount;
  if (ReadPackU32(handle, &parityLength) != 0 || parityLength == 0) return -1;
  if (ReadPackU32(handle, &blockCount) != 0) return -1;
  // The record must describe this data: one sum per 1024-byte block and at
  // most one block's worth of parity.
  uint32_t blocks = static_cast<uint32_t>((static_cast<uint64_t>(length) + kPackRepairBlock - 1) / kPackRepairBlock);
  if (blockCount != blocks || parityLength > kPackRepairBlock) return -1;
  int64_t here = TellPackFile(handle);
  if (here < 0 || static_cast<int64_t>(blockCount) * 2 + parityLength > handle->length - here) return -1;

  HeapBuffer sumBytes, parity, x;
  sumBytes.p = static_cast<uint8_t*>(malloc(static_cast<size_t>(blockCount) * 2 + 1));
  parity.p = static_cast<uint8_t*>(malloc(parityLength));
  x.p = static_cast<uint8_t*>(calloc(parityLength, 1));
  if (!sumBytes.p || !parity.p || !x.p) return -1;
  if (ReadPackBytes(handle, sumBytes.p, blockCount * 2) != 0 || ReadPackBytes(handle, parity.p, parityLength) != 0)
    return -1;

  for (uint32_t b = 0; b < blockCount; ++b) {
    uint32_t start = b * kPackRepairBlock;
    uint32_t n = std::min(std::min(kPackRepairBlock, parityLength), length - start);
    for (uint32_t j = 0; j < n; ++j) x.p[j] ^= data[start + j];
  }
  // Parity rebuilds one block only: with two damaged blocks every rebuilt
  // byte would be wrong, so that case is refused as it stands.
  uint32_t damaged = blockCount;
  for (uint32_t b = 0; b < blockCount; ++b) {
    uint32_t start = b * kPackRepairBlock;
    uint32_t size = std::min(kPackRepairBlock, length - start);
    uint16_t sum = static_cast<uint16_t>(Crc32(data + start, size));
    uint16_t stored = static_cast<uint16_t>(sumBytes.p[2 * b] | sumBytes.p[2 * b + 1] << 8);
    if (sum == stored) continue;
    if (damaged != blockCount) return -1;
    damaged = b;
  }
  if (damaged == blockCount) return -1;
  uint32_t start = damaged * kPackRepairBlock;
  uint32_t n = std::min(std::min(kPackRepairBlock, parityLength), length - start);
  for (uint32_t j = 0; j < n; ++j)
    if (parity.p[j] != x.p[j]) data[start + j] ^= static_cast<uint8_t>(parity.p[j] ^ x.p[j]);
  return MurmurHash2(data, length) == expectedHash ? 1 : -1;
}

int LoadPackEntry(LocatedFile* located, const char* name) {
  located->data = nullptr;
  located->size = 0;
  PackIndex& x = g_PackIndex;
  const char* packName = located->packNumber < static_cast<uint32_t>(x.packCount) ? x.packNames[located->packNumber] : "";
  char path[1024];
  PackOpenPath(path, sizeof path, located->packNumber);
  PackGuard g;
  if (OpenPackFile(&g.h, path) != 0) {
    ReportErrorF(901040, 1, packName);
    return -3;
  }
  uint8_t method;
  uint32_t unpacked, stored, hash;
  int64_t offset;
  if (SeekPackFile(&g.h, located->entryFieldPosition) != 0 || ReadPackByte(&g.h, &method) != 0 ||
      ReadPackU32(&g.h, &unpacked) != 0 || ReadPackU32(&g.h, &stored) != 0 || ReadPackInt64(&g.h, &offset) != 0 ||
      ReadPackU32(&g.h, &hash) != 0) {
    ReportErrorF(104100, 1, packName, name);
    return -2;
  }
  if (method > 1) {
    ReportErrorF(901040, 1, packName);
    return -3;
  }
  // The bytes the entry claims must exist in the file, and a compressed
  // entry cannot claim more than zlib can produce from its stored bytes.
  uint32_t readSize = method == 0 ? unpacked : stored;
  bool inside = offset >= 0 && offset <= g.h.length && static_cast<int64_t>(readSize) <= g.h.length - offset;
  if (!inside || (method == 1 && unpacked > static_cast<uint64_t>(stored) * kZlibMaxRatio + 64) ||
      SeekPackFile(&g.h, offset) != 0) {
    ReportErrorF(104100, 1, packName, name);
    return -2;
  }
  // The entry's bytes and the compressed ones come from the block pool: a
  // picture read in the size of one read before reuses memory already in
  // place instead of faulting in fresh pages as the read writes them.
  uint8_t* result = static_cast<uint8_t*>(TakePooledBlock(unpacked ? unpacked : 1));
  if (!result) {
    ReportErrorF(104030, 1, name);
    return -3;
  }
  if (method == 0) {
    if (ReadPackBytes(&g.h, result, unpacked) != 0 || VerifyAndRepairPackData(&g.h, result, unpacked, hash) < 0) {
      free(result);
      ReportErrorF(104100, 1, packName, name);
      return -2;
    }
  } else {
    PooledBuffer comp;
    comp.p = static_cast<uint8_t*>(TakePooledBlock(stored ? stored : 1));
    if (!comp.p) {
      free(result);
      ReportErrorF(104030, 1, name);
      return -3;
    }
    if (ReadPackBytes(&g.h, comp.p, stored) != 0) {
      free(result);
      ReportErrorF(104100, 1, packName, name);
      return -2;
    }
    if (!g_ZlibUncompress) {
      free(result);
      ReportErrorF(106010, 1, name);
      return -2;
    }
    for (int attempt = 0;; ++attempt) {
      uint32_t outLen = unpacked;
      int rc = g_ZlibUncompress(result, &outLen, comp.p, stored);
      // Fewer bytes than the entry claims is damage like a broken stream.
      if (rc == 0 && outLen != unpacked) rc = -3;
      if (rc == 0) break;
      if ((rc == -3 || rc == -5) && attempt == 0) {
        // A stream that overruns its buffer because it is damaged is damage
        // too: the hash tells the two apart.
        int v = VerifyAndRepairPackData(&g.h, comp.p, stored, hash);
        if (v == 1 || (v == 0 && rc == -3)) continue;
        if (v < 0) rc = -3;
      }
      free(result);
      if (rc == -3)
        ReportErrorF(104100, 1, packName, name);
      else if (rc == -5)
        ReportErrorF(900040, 1, name);
      else
        ReportErrorF(106010, 1, name);
      return -2;
    }
  }
  located->data = result;
  located->size = unpacked;
  return 0;
}
