#include "files/save_data.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "core/file_error_text.h"
#include "core/sjis.h"
#include "files/compression.h"
#include "core/file_system.h"
#include "files/save_file_io.h"
#include "core/byte_order.h"

DataBlock g_DataBlocks[kDataBlockCount];
MemorySaveSlot g_MemorySaveSlots[kMemorySlotCount];

static const char kMagic[4] = {'K', 'Z', 'S', 'D'};
// Largest uncompressed payloads a valid section can have: a variable record
// of the largest data byte count, and the largest layer image.
static constexpr uint64_t kVariableRecordMax = kSaveVariableRecordMax;
static constexpr uint64_t kLayerPayloadMax = kSaveLayerPayloadMax;

// zlib's own bound is above n * 12 / 10 for small inputs; the extra bytes
// cover them.
static uint64_t ZlibBound(uint64_t n) { return n * 12 / 10 + 64; }
// The most bytes stored data can expand to: zlib's deflate stops near 1032
// to 1, Snappy's copies near 22 to 1. A larger recorded size is damage,
// refused before anything is allocated for it.
static bool ExpansionPossible(bool zlib, uint32_t stored, uint32_t uncompressed) {
  return (uint64_t)uncompressed <= (uint64_t)stored * (zlib ? 1032 : 64) + 64;
}

void FreeDataBlocks(int index) {
  for (int i = 0; i < kDataBlockCount; ++i) {
    if (index != -1 && index != i) continue;
    free(g_DataBlocks[i].data);
    g_DataBlocks[i] = DataBlock{};
  }
}

void FreeMemorySaveSlots() {
  for (MemorySaveSlot& s : g_MemorySaveSlots) {
    free(s.data);
    s = MemorySaveSlot{};
  }
}

// Grows block dno-1 to hold need bytes; the box on failure.
static uint8_t* ReserveBlock(int dno, uint64_t need) {
  DataBlock& b = g_DataBlocks[dno - 1];
  if (need > UINT32_MAX - 16) {
    ShowMessageF("", "メモリ不足です.");
    return nullptr;
  }
  if (b.capacity < need) {
    uint8_t* p = (uint8_t*)realloc(b.data, (size_t)need);
    if (!p) {
      ShowMessageF("", "メモリ不足です.");
      return nullptr;
    }
    b.data = p;
    b.capacity = (uint32_t)need;
  }
  return b.data;
}

static void PutSectionHeader(uint8_t* p, uint8_t kind, uint16_t field, uint32_t stored, uint32_t uncompressed) {
  p[0] = kind;
  p[1] = 1;
  WriteU16(p + 2, field);
  WriteU32(p + 4, stored);
  WriteU32(p + 8, uncompressed);
}

// Snappy-compresses src into dst (of at least the Snappy bound); the size.
static uint32_t SnappyInto(uint8_t* dst, const uint8_t* src, uint32_t n) {
  uint32_t out = g_SnappyCompressedLength(n);
  g_SnappyCompress(src, n, dst, &out);
  return out;
}

int BuildSnappySection(int dno, uint8_t kind, uint16_t field, const ByteBuilder& record) {
  uint32_t n = (uint32_t)record.size;
  uint8_t* block = ReserveBlock(dno, 12 + (uint64_t)g_SnappyCompressedLength(n));
  if (!block) return -1;
  uint32_t stored = SnappyInto(block + 12, record.data, n);
  PutSectionHeader(block, kind, field, stored, n);
  g_DataBlocks[dno - 1].length = 12 + stored;
  return 0;
}

bool AppendSetRecord(ByteBuilder& set, uint16_t field, const ByteBuilder& record, uint64_t* uncompressed) {
  uint32_t length = (uint32_t)record.size;
  size_t at = set.size;
  uint8_t* p = set.Grow(12 + (size_t)g_SnappyCompressedLength(length));
  if (!p) return false;
  uint32_t stored = SnappyInto(p + 12, record.data, length);
  p[0] = 0;
  p[1] = 1;
  WriteU16(p + 2, field);
  WriteU32(p + 4, stored);
  WriteU32(p + 8, length);
  set.size = at + 12 + stored;
  *uncompressed += 12 + (uint64_t)length;
  return true;
}

int BuildSetSection(int dno, const ByteBuilder& set, uint64_t uncompressed) {
  if (set.failed || uncompressed > UINT32_MAX) {
    ShowMessageF("", "メモリ不足です.");
    return -1;
  }
  uint8_t* block = ReserveBlock(dno, 12 + (uint64_t)set.size);
  if (!block) return -1;
  if (set.size) memcpy(block + 12, set.data, set.size);
  PutSectionHeader(block, kSectionVariableSet, 0, (uint32_t)set.size, (uint32_t)uncompressed);
  g_DataBlocks[dno - 1].length = 12 + (uint32_t)set.size;
  return 0;
}

int BuildZlibSection(int dno, uint8_t kind, const uint8_t* bytes, uint32_t n) {
  uint8_t* block = ReserveBlock(dno, 12 + ZlibBound(n));
  if (!block) return -1;
  uint32_t stored = (uint32_t)ZlibBound(n);
  g_ZlibCompress(block + 12, &stored, bytes, n, 9);
  PutSectionHeader(block, kind, 0, stored, n);
  g_DataBlocks[dno - 1].length = 12 + stored;
  return 0;
}

int PackMemorySlotsToBlock() {
  uint64_t need = 12;
  for (const MemorySaveSlot& s : g_MemorySaveSlots) need += 8 + (s.data ? ZlibBound(s.writePosition) : 0);
  uint8_t* block = ReserveBlock(kMemorySlotSetDno, need);
  if (!block) return -1;
  uint64_t at = 12, uncompressed = 0;
  for (const MemorySaveSlot& s : g_MemorySaveSlots) {
    uint32_t length = s.data ? s.writePosition : 0;
    uint8_t* entry = block + at;
    uint32_t stored = 0;
    if (length) {
      stored = (uint32_t)ZlibBound(length);
      if (g_ZlibCompress(entry + 8, &stored, s.data, length, 1) == -4) {
        ShowMessageF("", "圧縮エラー.");
        return -1;
      }
    }
    WriteU32(entry, length);
    WriteU32(entry + 4, stored);
    at += 8 + stored;
    uncompressed += 8 + (uint64_t)length;
  }
  PutSectionHeader(block, 0, 0, (uint32_t)(at - 12), (uint32_t)uncompressed);
  g_DataBlocks[kMemorySlotSetDno - 1].length = (uint32_t)at;
  return 0;
}

// --- images -----------------------------------------------------------------

static void PutHeader(uint8_t* image, uint32_t count) {
  memcpy(image, kMagic, 4);
  WriteU32(image + 4, kSaveVersion);
  WriteU32(image + 8, count);
  WriteU32(image + 12, kDataBlockCount);
}

static uint64_t SectionBytes(int dno) { return 4 + (uint64_t)g_DataBlocks[dno - 1].length; }

// Writes DNO word and block at image + at; records the offset.
static uint32_t PlaceBlock(uint8_t* image, uint32_t at, int dno) {
  WriteU32(image + at, (uint32_t)dno);
  memcpy(image + at + 4, g_DataBlocks[dno - 1].data, g_DataBlocks[dno - 1].length);
  WriteU32(image + 12 + 4 * dno, at);
  return at + 4 + g_DataBlocks[dno - 1].length;
}

int BuildNewImage(int maxDno, uint8_t** out, uint32_t* size) {
  uint64_t total = kSaveHeaderSize;
  for (int d = 1; d <= maxDno; ++d)
    if (g_DataBlocks[d - 1].length) total += SectionBytes(d);
  uint8_t* image = total <= UINT32_MAX ? (uint8_t*)calloc(1, (size_t)total) : nullptr;
  if (!image) {
    ReportError(100010, 1);
    return -1;
  }
  uint32_t at = kSaveHeaderSize, count = 0;
  for (int d = 1; d <= maxDno; ++d) {
    if (!g_DataBlocks[d - 1].length) continue;
    at = PlaceBlock(image, at, d);
    ++count;
  }
  PutHeader(image, count);
  *out = image;
  *size = (uint32_t)total;
  return 0;
}

// The new image of an existing file: filled blocks appended (no DNO the
// file holds), or the old sections walked in file order with the filled
// ones replaced in place. The old image is only read.
static int BuildUpdatedImage(const uint8_t* old, uint32_t oldSize, uint8_t** out, uint32_t* outSize) {
  bool collision = false;
  uint64_t total = oldSize;
  for (int d = 1; d <= kDataBlockCount; ++d) {
    if (!g_DataBlocks[d - 1].length) continue;
    total += SectionBytes(d);
    if (ReadU32(old + 12 + 4 * d) != 0) collision = true;
  }
  uint8_t* image = total <= UINT32_MAX ? (uint8_t*)malloc((size_t)total) : nullptr;
  if (!image) {
    ReportError(100010, 1);
    return -1;
  }
  bool placed[kDataBlockCount] = {};
  uint32_t count = ReadU32(old + 8), at;
  if (!collision) {
    memcpy(image, old, oldSize);
    at = oldSize;
  } else {
    memcpy(image, old, kSaveHeaderSize);
    at = kSaveHeaderSize;
    for (uint32_t pos = kSaveHeaderSize; pos < oldSize;) {
      // A section must be whole and carry a DNO in range; anything else
      // stops the write before a byte of the old file is touched.
      uint32_t dno = oldSize - pos >= 4 ? ReadU32(old + pos) : 0;
      bool whole = oldSize - pos >= kSectionHeaderSize &&
                   ReadU32(old + pos + 8) <= oldSize - pos - kSectionHeaderSize;
      if (dno < 1 || dno > (uint32_t)kDataBlockCount || !whole) {
        ShowMessageF("", "( DNO = %d ) 不正なDNO番号を検出しました。", (int)dno);
        free(image);
        return -1;
      }
      uint32_t length = kSectionHeaderSize + ReadU32(old + pos + 8);
      if (g_DataBlocks[dno - 1].length && !placed[dno - 1]) {
        at = PlaceBlock(image, at, (int)dno);
        placed[dno - 1] = true;
      } else if (!g_DataBlocks[dno - 1].length) {
        memcpy(image + at, old + pos, length);
        WriteU32(image + 12 + 4 * dno, at);
        at += length;
      }
      // A second copy of a replaced DNO is dropped: its entry already
      // names the new section.
      pos += length;
    }
  }
  for (int d = 1; d <= kDataBlockCount; ++d) {
    if (!g_DataBlocks[d - 1].length || placed[d - 1]) continue;
    at = PlaceBlock(image, at, d);
    ++count;
  }
  WriteU32(image + 8, count);
  WriteU32(image + 12, kDataBlockCount);
  *out = image;
  *outSize = at;
  return 0;
}

void CreateSaveFolders(const char* path) {
  char folder[1024];
  size_t n = strlen(path);
  if (n >= sizeof folder) return;
  memcpy(folder, path, n + 1);
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)folder[i];
    if (IsSjisLead(c)) {
      ++i;  // a second byte equal to '\' is part of its character
      continue;
    }
    // A drive ("C:\") or a leading separator is no folder to create.
    if (c != '\\' || i == 0 || folder[i - 1] == ':') continue;
    folder[i] = 0;
    MakeFolder(folder);
    folder[i] = '\\';
  }
}

static int ReportWriteFailure(const SaveCommandNames& names, int error) {
  ReportScriptErrorF(102140, 1, names.command, names.fileName, error, FileErrorText(error));
  return -1;
}

// Reads a whole file; 1 with the bytes, 0 when nothing is at the path, -1
// after a report. A save that is there but cannot be opened or read is
// never taken for absent: a rewrite would then hold only the new sections.
static int ReadWholeFile(const char* path, const SaveCommandNames& names, uint8_t** data, uint32_t* size) {
  FILE* f = nullptr;
  int error = 0;
  int opened = OpenExistingFile(path, &f, &error);
  if (opened == kOpenMissing) return 0;
  if (opened != kOpenOk) {
    ReportWriteFailure(names, error);
    return -1;
  }
  errno = 0;
  int64_t length = FileLength64(f);
  if (length < 0 || SeekFile64(f, 0, SEEK_SET) != 0) {
    error = errno ? errno : EIO;
    fclose(f);
    ReportWriteFailure(names, error);
    return -1;
  }
  uint8_t* buffer = length <= (int64_t)UINT32_MAX - 1 ? (uint8_t*)malloc((size_t)length + 1) : nullptr;
  if (!buffer) {
    fclose(f);
    ReportError(100010, 1);
    return -1;
  }
  errno = 0;
  if (fread(buffer, 1, (size_t)length, f) != (size_t)length) {
    error = errno ? errno : EIO;
    free(buffer);
    fclose(f);
    ReportWriteFailure(names, error);
    return -1;
  }
  fclose(f);
  *data = buffer;
  *size = (uint32_t)length;
  return 1;
}

static int CheckHeader(const uint8_t* image, size_t size) {
  if (size < 4 || memcmp(image, kMagic, 4) != 0) return 108030;
  if (size < 8 || ReadU32(image + 4) != kSaveVersion) return 108040;
  if (size < kSaveHeaderSize) return 108030;
  return 0;
}

int WriteBlocksToFile(const char* path, const SaveCommandNames& names) {
  uint8_t* old = nullptr;
  uint32_t oldSize = 0;
  int exists = ReadWholeFile(path, names, &old, &oldSize);
  if (exists < 0) return -1;
  uint8_t* image = nullptr;
  uint32_t size = 0;
  int result;
  if (!exists) {
    CreateSaveFolders(path);
    result = BuildNewImage(kDataBlockCount, &image, &size);
  } else if (int code = CheckHeader(old, oldSize)) {
    ReportError(code, 1);
    result = -1;
  } else {
    result = BuildUpdatedImage(old, oldSize, &image, &size);
  }
  free(old);
  if (result != 0) return -1;

  // The new file is complete, and on the disk, beside the old one before it
  // takes its place.
  int error = 0;
  int written = WriteWholeAtomicFile(path, ".tmp", image, size, &error);
  free(image);
  if (written != 0) return ReportWriteFailure(names, error);
  FreeDataBlocks(-1);
  return 0;
}

int WriteBlocksToSlot(int slot) {
  if (slot < 0 || slot >= kMemorySlotCount) return -1;
  MemorySaveSlot& s = g_MemorySaveSlots[slot];
  uint64_t capacity = kSaveHeaderSize;
  for (int d = 1; d <= 1023; ++d)
    if (g_DataBlocks[d - 1].length) capacity += SectionBytes(d);
  if (capacity < kSlotMinimumCapacity) capacity = kSlotMinimumCapacity;
  uint8_t* image = nullptr;
  uint32_t size = 0;
  if (BuildNewImage(1022, &image, &size) != 0) return -1;
  if (s.capacity < capacity) {
    uint8_t* p = capacity <= UINT32_MAX ? (uint8_t*)realloc(s.data, (size_t)capacity) : nullptr;
    if (!p) {
      free(image);
      ReportError(100010, 1);
      return -1;
    }
    s.data = p;
    s.capacity = (uint32_t)capacity;
  }
  memcpy(s.data, image, size);
  free(image);
  s.writePosition = size;
  s.readPosition = 0;
  FreeDataBlocks(-1);
  return 0;
}

// --- reading ------------------------------------------------------------------

static int ReportMissing(const SaveCommandNames& names, int dno) {
  ReportScriptErrorF(102110, 1, names.command, names.dnoArg, dno);
  return -1;
}

// Decompresses a payload of the given kind into a new buffer of exactly
// uncompressed bytes; the box and -1 when the library fails or produces
// another length.
static int Decompress(bool zlib, const uint8_t* in, uint32_t stored, uint32_t uncompressed, bool fromSlot, int dno,
                      uint8_t** out) {
  if (!ExpansionPossible(zlib, stored, uncompressed)) {
    ShowMessageF(nullptr, zlib ? "Uncompress Error." : "Snp Uncompress Error.");
    return -1;
  }
  uint8_t* buffer = (uint8_t*)malloc((size_t)uncompressed + 1);
  if (!buffer) {
    if (fromSlot)
      ShowMessageF("", "[Load]メモリ不足エラーです。VAL_ID=%d :%u, %u", dno, stored, uncompressed);
    else
      ShowMessageF("", "[Load]メモリ不足エラーです。");
    return -1;
  }
  uint32_t produced = uncompressed;
  int status = zlib ? g_ZlibUncompress(buffer, &produced, in, stored) : g_SnappyUncompress(in, stored, buffer, &produced);
  if (status != 0 || produced != uncompressed) {
    free(buffer);
    ShowMessageF(nullptr, zlib ? "Uncompress Error." : "Snp Uncompress Error.");
    return -1;
  }
  *out = buffer;
  return 0;
}

// DNO 1024 from a file: all 500 slots are decoded first and replace the
// old ones only when every entry was sound.
static int LoadSlotSet(const uint8_t* p, uint32_t stored) {
  uint8_t* images[kMemorySlotCount] = {};
  uint32_t lengths[kMemorySlotCount] = {};
  uint32_t at = 0;
  int result = 0;
  for (int m = 0; m < kMemorySlotCount && result == 0; ++m) {
    if (stored - at < 8) {
      ShowMessageF(nullptr, "Load Error.");
      result = -1;
      break;
    }
    uint32_t length = ReadU32(p + at), size = ReadU32(p + at + 4);
    at += 8;
    if (length == 0) continue;
    if (size > stored - at || !ExpansionPossible(true, size, length)) {
      ShowMessageF(nullptr, "Load Error.");
      result = -1;
      break;
    }
    uint8_t* buffer = (uint8_t*)malloc(length);
    if (!buffer) {
      ShowMessageF("", "[Load]メモリ不足エラーです。");
      result = -1;
      break;
    }
    uint32_t produced = length;
    if (g_ZlibUncompress(buffer, &produced, p + at, size) != 0 || produced != length) {
      free(buffer);
      ShowMessageF(nullptr, "Load Error.");
      result = -1;
      break;
    }
    images[m] = buffer;
    lengths[m] = length;
    at += size;
  }
  if (result != 0) {
    for (uint8_t* b : images) free(b);
    return -1;
  }
  for (int m = 0; m < kMemorySlotCount; ++m) {
    MemorySaveSlot& s = g_MemorySaveSlots[m];
    if (images[m]) {
      free(s.data);
      s.data = images[m];
      s.capacity = s.writePosition = lengths[m];
    } else {
      s.writePosition = 0;
    }
    s.readPosition = 0;
  }
  return 0;
}

int ReadSectionFromImage(const uint8_t* image, size_t size, int dno, bool fromFile, const SaveCommandNames& names,
                         LoadedSection* out) {
  *out = LoadedSection{};
  if (int code = CheckHeader(image, size)) {
    ReportError(code, 1);
    return -1;
  }
  if (dno < 1 || dno > kDataBlockCount) return ReportMissing(names, dno);
  uint32_t offset = ReadU32(image + 12 + 4 * dno);
  // An entry of 0, one inside the header or one whose section does not fit
  // the image are all "no such section".
  if (offset < kSaveHeaderSize || offset > size || size - offset < kSectionHeaderSize) return ReportMissing(names, dno);
  const uint8_t* h = image + offset + 4;
  uint8_t kind = h[0];
  uint16_t field = (uint16_t)(h[2] | h[3] << 8);
  uint32_t stored = ReadU32(h + 4), uncompressed = ReadU32(h + 8);
  if (stored > size - offset - kSectionHeaderSize) return ReportMissing(names, dno);
  const uint8_t* payload = h + 12;
  out->kind = kind;
  out->field = field;
  if (fromFile && dno == kMemorySlotSetDno) {
    if (LoadSlotSet(payload, stored) != 0) return -1;
    out->slotSet = true;
    return 0;
  }
  if (kind == kSectionVariableSet) {
    uint8_t* copy = (uint8_t*)malloc((size_t)stored + 1);
    if (!copy) {
      ShowMessageF("", "[Load]メモリ不足エラーです。");
      return -1;
    }
    memcpy(copy, payload, stored);
    out->payload = copy;
    out->length = stored;
    return 0;
  }
  if (kind == kSectionVariable && uncompressed > kVariableRecordMax) {
    ReportScriptError(108070, 1);
    return -1;
  }
  if (kind == kSectionLayer && uncompressed > kLayerPayloadMax) {
    ReportScriptError(108110, 1);
    return -1;
  }
  if (kind != kSectionVariable && kind != kSectionLayer) {
    ReportScriptError(900000, 1);
    return -1;
  }
  if (Decompress(kind == kSectionLayer, payload, stored, uncompressed, !fromFile, dno, &out->payload) != 0) return -1;
  out->length = uncompressed;
  return 0;
}

int ReadSectionFromFile(const char* path, int dno, const SaveCommandNames& names, LoadedSection* out) {
  *out = LoadedSection{};
  uint8_t* image = nullptr;
  uint32_t size = 0;
  int found = ReadWholeFile(path, names, &image, &size);
  if (found < 0) return -1;
  if (found == 0) return ReportMissing(names, dno);
  int result = ReadSectionFromImage(image, size, dno, true, names, out);
  free(image);
  return result;
}

int ReadSectionFromSlot(int slot, int dno, const SaveCommandNames& names, LoadedSection* out) {
  *out = LoadedSection{};
  // A slot that was never written holds no section at all.
  if (slot < 0 || slot >= kMemorySlotCount || !g_MemorySaveSlots[slot].data) return ReportMissing(names, dno);
  MemorySaveSlot& s = g_MemorySaveSlots[slot];
  s.readPosition = 0;
  return ReadSectionFromImage(s.data, s.writePosition, dno, false, names, out);
}

int NextSetRecord(const uint8_t* p, uint32_t length, uint32_t* position, SetRecord* out) {
  uint32_t at = *position;
  if (at >= length) return 0;
  if (length - at < 12 || ReadU32(p + at + 4) > length - at - 12) {
    ReportScriptError(900000, 1);
    return -1;
  }
  uint32_t stored = ReadU32(p + at + 4), uncompressed = ReadU32(p + at + 8);
  if (uncompressed > kVariableRecordMax) {
    ReportScriptError(108070, 1);
    return -1;
  }
  out->variable = (uint16_t)(p[at + 2] | p[at + 3] << 8);
  if (Decompress(false, p + at + 12, stored, uncompressed, false, 0, &out->data) != 0) return -1;
  out->length = uncompressed;
  *position = at + 12 + stored;
  return 1;
}
