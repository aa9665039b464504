// Pack archives. Every size, count and offset read from a pack is checked
// against the bytes that are really there before it is used: a damaged or
// hostile pack ends in a numbered error, never in a read outside a buffer
// or a wrapped allocation.
#include "files/pack_archive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "files/appended_data.h"
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "files/compression.h"
#include "files/decoding_tables.h"
#include "files/file_system.h"
#include "files/hashes.h"
#include "core/object_path.h"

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

static inline uint8_t Unscramble(uint8_t stored) { return static_cast<uint8_t>(~stored ^ kPackNameXorKey); }

static inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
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
  *value = LoadU32(b);
  return 0;
}

int ReadPackInt64(PackFileHandle* handle, int64_t* value) {
  uint8_t b[8];
  if (ReadPackBytes(handle, b, 8) != 0) return -1;
  *value = static_cast<int64_t>(static_cast<uint64_t>(LoadU32(b)) | static_cast<uint64_t>(LoadU32(b + 4)) << 32);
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
  free(x.hashes);
  free(x.packNumbers);
  free(x.namePositions);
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

// Plain names of every slot during set-up, so that the duplicate check is a
// hash-chain walk in memory rather than a pack re-read per earlier slot.
struct SetupNames {
  char* arena = nullptr;
  size_t used = 0, capacity = 0;
  uint32_t* offset = nullptr;
  uint8_t* length = nullptr;
  uint32_t* chainHead = nullptr;
  uint32_t* chainNext = nullptr;
  uint32_t* originalHash = nullptr;
  uint32_t mask = 0;
  ~SetupNames() {
    free(arena);
    free(offset);
    free(length);
    free(chainHead);
    free(chainNext);
    free(originalHash);
  }
  bool Init(uint32_t slots) {
    uint32_t buckets = 1;
    while (buckets < slots * 2u) buckets <<= 1;
    mask = buckets - 1;
    offset = static_cast<uint32_t*>(malloc((slots + 1) * sizeof(uint32_t)));
    length = static_cast<uint8_t*>(malloc(slots + 1));
    chainNext = static_cast<uint32_t*>(malloc((slots + 1) * sizeof(uint32_t)));
    originalHash = static_cast<uint32_t*>(malloc((slots + 1) * sizeof(uint32_t)));
    chainHead = static_cast<uint32_t*>(malloc(buckets * sizeof(uint32_t)));
    if (!offset || !length || !chainNext || !originalHash || !chainHead) return false;
    memset(chainHead, 0xFF, buckets * sizeof(uint32_t));
    return true;
  }
  bool Add(uint32_t slot, uint32_t hash, const char* name, uint8_t n) {
    if (used + n > capacity) {
      size_t cap = capacity ? capacity * 2 : 65536;
      while (cap < used + n) cap *= 2;
      char* a = static_cast<char*>(realloc(arena, cap));
      if (!a) return false;
      arena = a;
      capacity = cap;
    }
    if (n) memcpy(arena + used, name, n);
    offset[slot] = static_cast<uint32_t>(used);
    length[slot] = n;
    used += n;
    originalHash[slot] = hash;
    chainNext[slot] = chainHead[hash & mask];
    chainHead[hash & mask] = slot;
    return true;
  }
};

struct HeapBuffer {
  uint8_t* p = nullptr;
  ~HeapBuffer() { free(p); }
};

struct PackGuard {
  PackFileHandle h{};
  ~PackGuard() { ClosePackFile(&h); }
};

struct SortRow {
  uint32_t hash, pack, position;
  uint8_t disabled;
};

int ReadPackDirectory(uint32_t p, uint32_t& nextSlot, SetupNames& names) {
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
  HeapBuffer dir;
  // No "+ 1": with a pack over 4 GB a directory size of 0xFFFFFFFF passes
  // the length test, and the sum would wrap a 32-bit size to 0.
  dir.p = static_cast<uint8_t*>(malloc(dirSize ? static_cast<size_t>(dirSize) : 1));
  if (!dir.p) {
    ReportError(100010, 1);
    return -1;
  }
  if (ReadPackBytes(&g.h, dir.p, dirSize) != 0) {
    ShowMessageF("", kSurveyFailed);
    return -1;
  }
  bool isUpdate = UpdateNumber(x.packNames[p]) != 0;
  uint32_t e = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (static_cast<uint64_t>(e) + 5 > dirSize) {
      ShowMessageF("", kSurveyFailed);
      return -1;
    }
    uint32_t hash = LoadU32(dir.p + e);
    uint8_t n = PackNameLengthTable[255 - dir.p[e + 4]];
    if (static_cast<uint64_t>(e) + 27 + n > dirSize) {
      ShowMessageF("", kSurveyFailed);
      return -1;
    }
    uint32_t s = nextSlot++;
    x.hashes[s] = hash;
    x.packNumbers[s] = p;
    x.namePositions[s] = kPackHeaderSize + e + 4;
    x.disabled[s] = 0;
    char plain[256];
    for (uint32_t i = 0; i < n; ++i) plain[i] = static_cast<char>(Unscramble(dir.p[e + 5 + i]));
    plain[n] = '\0';
    if (EqualNoCase(plain, n, kEngineConfigName, sizeof kEngineConfigName - 1)) {
      g_PackedMode = 1;
      g_ReleaseFlag = 1;
    }
    for (uint32_t c = names.chainHead[hash & names.mask]; c != 0xFFFFFFFFu; c = names.chainNext[c]) {
      if (x.disabled[c] || names.originalHash[c] != hash) continue;
      if (!EqualNoCase(names.arena + names.offset[c], names.length[c], plain, n)) continue;
      if (!isUpdate) {
        ReportErrorF(104150, 0, plain);
        return -1;
      }
      x.hashes[c] = x.hashes[c] == 0 ? 1 : 0;
      x.disabled[c] = 1;
    }
    if (!names.Add(s, hash, plain, n)) {
      ReportError(100010, 1);
      return -1;
    }
    e += 27 + n;
  }
  return 0;
}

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
  x.disabled = static_cast<uint8_t*>(malloc(slots));
  SetupNames names;
  if (!x.hashes || !x.packNumbers || !x.namePositions || !x.disabled || !names.Init(total)) {
    ReportError(100010, 1);
    return -1;
  }
  uint32_t next = 0;
  for (int p = 0; p < x.packCount; ++p)
    if (ReadPackDirectory(static_cast<uint32_t>(p), next, names) != 0) return -1;
  x.slotCount = next;

  SortRow* rows = static_cast<SortRow*>(malloc(slots * sizeof(SortRow)));
  if (!rows) {
    ReportError(100010, 1);
    return -1;
  }
  for (uint32_t i = 0; i < next; ++i) rows[i] = {x.hashes[i], x.packNumbers[i], x.namePositions[i], x.disabled[i]};
  std::sort(rows, rows + next, [](const SortRow& a, const SortRow& b) { return a.hash < b.hash; });
  for (uint32_t i = 0; i < next; ++i) {
    x.hashes[i] = rows[i].hash;
    x.packNumbers[i] = rows[i].pack;
    x.namePositions[i] = rows[i].position;
    x.disabled[i] = rows[i].disabled;
  }
  free(rows);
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
    char path[1024];
    PackOpenPath(path, sizeof path, x.packNumbers[s]);
    PackGuard g;
    if (OpenPackFile(&g.h, path) != 0) return -2;
    uint8_t code;
    if (SeekPackFile(&g.h, x.namePositions[s]) != 0 || ReadPackByte(&g.h, &code) != 0) continue;
    uint8_t n = PackNameLengthTable[255 - code];
    char plain[256];
    if (ReadPackBytes(&g.h, plain, n) != 0) continue;
    for (uint32_t i = 0; i < n; ++i) plain[i] = static_cast<char>(Unscramble(static_cast<uint8_t>(plain[i])));
    if (!EqualNoCase(plain, n, name, nameLen)) continue;
    uint8_t type;
    if (ReadPackByte(&g.h, &type) != 0) continue;
    located->kind = kSourcePack;
    located->type = type;
    located->entryFieldPosition = TellPackFile(&g.h);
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
  uint8_t* result = static_cast<uint8_t*>(malloc(unpacked ? unpacked : 1));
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
    HeapBuffer comp;
    comp.p = static_cast<uint8_t*>(malloc(stored ? stored : 1));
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
