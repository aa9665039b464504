// Save data: the 1024 data blocks that save commands fill with numbered
// sections, the 500 memory save slots, the save-data file format they share
// ("KZSD", version 480, an offset table of 1024 entries, then sections) and
// the paths that write blocks to a file or a slot and read one section back.
//
// Every file write builds the complete new file in memory, writes it to a
// temporary file in the same folder and then puts it in place in one step,
// so a failed or interrupted save never costs the player the old file; a
// save that is there but cannot be read is reported, never taken for absent.
// Every read is bounded by the bytes actually present and produced.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

constexpr int kDataBlockCount = 1024;
constexpr int kMemorySlotCount = 500;
constexpr uint32_t kSaveVersion = 480;
constexpr uint32_t kSaveHeaderSize = 16 + 4 * kDataBlockCount;  // 4112
constexpr uint32_t kSectionHeaderSize = 16;                     // with the DNO word
constexpr uint32_t kSlotMinimumCapacity = 51200;
constexpr int kMemorySlotSetDno = 1024;
constexpr int kSlotPackAll = 99999;
constexpr uint32_t kSaveStringMax = 4096;
constexpr uint32_t kSaveDataBytesMax = 40000000;

enum SectionKind : uint8_t { kSectionVariable = 0, kSectionLayer = 1, kSectionVariableSet = 2 };

// One section without its DNO word: kind, flag, 16-bit field, stored and
// uncompressed sizes, payload. length 0 = empty.
struct DataBlock {
  uint8_t* data;
  uint32_t length;
  uint32_t capacity;
};
extern DataBlock g_DataBlocks[kDataBlockCount];

struct MemorySaveSlot {
  uint8_t* data;  // null until first written
  uint32_t capacity;
  uint32_t writePosition;  // the image's length
  uint32_t readPosition;
};
extern MemorySaveSlot g_MemorySaveSlots[kMemorySlotCount];

// Frees block index (0-based) or all of them (-1).
void FreeDataBlocks(int index);
// Frees every slot buffer (end of run and tests).
void FreeMemorySaveSlots();

// Largest uncompressed payloads a valid section can have: a variable record
// of the largest data byte count (8 dimensions), and the largest layer image
// (an 8192 x 8192 image behind its 1680-byte record). The save commands,
// which know both records, check that these figures are theirs.
constexpr uint64_t kSaveVariableRecordMax = 16 + 4 * 8 + (uint64_t)kSaveDataBytesMax;
constexpr uint64_t kSaveLayerPayloadMax = 8 + 1680 + (uint64_t)8192 * 4 * 8192;

// The bytes of one record as the save commands encode them; a failed
// growth sets failed and keeps what was there.
struct ByteBuilder {
  uint8_t* data = nullptr;
  size_t size = 0, capacity = 0;
  bool failed = false;
  ~ByteBuilder() { std::free(data); }
  uint8_t* Grow(size_t n) {
    if (failed) return nullptr;
    if (size + n > capacity) {
      size_t c = capacity ? capacity : 1 << 20;  // the staging buffer starts at 1 MB
      while (c < size + n) c *= 2;
      uint8_t* p = (uint8_t*)std::realloc(data, c);
      if (!p) {
        failed = true;
        return nullptr;
      }
      data = p;
      capacity = c;
    }
    uint8_t* at = data + size;
    size += n;
    return at;
  }
  void U32(uint32_t v) {
    if (uint8_t* p = Grow(4)) {
      p[0] = (uint8_t)v;
      p[1] = (uint8_t)(v >> 8);
      p[2] = (uint8_t)(v >> 16);
      p[3] = (uint8_t)(v >> 24);
    }
  }
  void Bytes(const void* src, size_t n) {
    if (n == 0) return;
    if (uint8_t* p = Grow(n)) std::memcpy(p, src, n);
  }
};


// Section building from encoded records (the save commands turn variables
// and layers into them, vm/save_sections.h) into block dno-1, which the
// caller found empty. Each returns 0, or -1 after the "メモリ不足です." box.
// One record, Snappy-compressed (variables).
int BuildSnappySection(int dno, uint8_t kind, uint16_t field, const ByteBuilder& record);
// A kind-2 set: AppendSetRecord adds one record (Snappy-compressed behind its
// header) to set and counts its uncompressed bytes, false when out of memory;
// BuildSetSection stores the set.
bool AppendSetRecord(ByteBuilder& set, uint16_t field, const ByteBuilder& record, uint64_t* uncompressed);
int BuildSetSection(int dno, const ByteBuilder& set, uint64_t uncompressed);
// n bytes, zlib-compressed at level 9 (layers).
int BuildZlibSection(int dno, uint8_t kind, const uint8_t* bytes, uint32_t n);
// Fills block 1024 with the 500 memory slots. 0 or -1 after a box.
int PackMemorySlotsToBlock();

// Names shown by the reports of a save or load command.
struct SaveCommandNames {
  const char* command;   // the command's name
  const char* dnoArg;    // name of its DNO argument
  const char* fileName;  // the name as the script gave it (or "(mem)")
};

// Creates every missing folder of the path's folder part (up to its last '\').
void CreateSaveFolders(const char* path);
// Writes all filled blocks into the file; frees the blocks on success.
// 0, or -1 after a report or box (the old file is untouched then).
int WriteBlocksToFile(const char* path, const SaveCommandNames& names);
// Builds the image of all filled blocks 1..maxDno into out (malloc'd).
// maxDno 1024 gives a new file's image, 1022 a slot's.
int BuildNewImage(int maxDno, uint8_t** out, uint32_t* size);
// Writes blocks 1..1022 into slot m and frees all blocks. 0 or -1.
int WriteBlocksToSlot(int slot);

// One section read back: its kind, the 16-bit field and the payload after
// decompression (malloc'd, owned by the caller; for a kind-2 section the
// record sequence as stored).
struct LoadedSection {
  uint8_t kind;
  uint16_t field;
  uint8_t* payload;
  uint32_t length;
  bool slotSet;  // DNO 1024 from a file: the slots were replaced, nothing more to restore
};
// 0, or -1 after a report or box; out->payload is null on failure.
int ReadSectionFromFile(const char* path, int dno, const SaveCommandNames& names, LoadedSection* out);
int ReadSectionFromSlot(int slot, int dno, const SaveCommandNames& names, LoadedSection* out);
// Reads a section from an image in memory (the slot path; tests and the fuzz target).
int ReadSectionFromImage(const uint8_t* image, size_t size, int dno, bool fromFile, const SaveCommandNames& names,
                         LoadedSection* out);

// Decompresses one kind-2 record's variable record. Walks records with
// NextSetRecord: 1 with a record, 0 at the end, -1 (900000 reported) when
// the walk leaves the payload.
struct SetRecord {
  uint16_t variable;
  uint8_t* data;  // malloc'd variable record
  uint32_t length;
};
int NextSetRecord(const uint8_t* payload, uint32_t length, uint32_t* position, SetRecord* out);
