// Pack archives (.qpf): discovery at start-up, the merged index sorted by
// name hash, lookup and loading of entries with the hash check and the
// parity repair of damaged data.
#pragma once
#include <cstdint>
#include <cstdio>

#include "files/file_locator.h"

constexpr uint32_t kPackMagic = 0x00465051u;  // "QPF\0"
constexpr uint32_t kPackMinVersion = 234;
constexpr uint32_t kPackCurrentVersion = 555;
constexpr uint32_t kPackHeaderSize = 32;
constexpr uint8_t kPackNameXorKey = 0xA5;
constexpr int kPackListMax = 100;         // the 100th pack is refused
constexpr uint32_t kPackFileTotalMax = 200000;  // reaching it is refused
constexpr uint32_t kPackRepairBlock = 1024;
// A zlib stream never inflates to more than about 1032 times its length.
constexpr uint64_t kZlibMaxRatio = 1040;

struct PackFileHandle {
  FILE* file;
  uint8_t open;
  int64_t base;
  int64_t length;  // bytes from the base to the end of the file
};

// The merged index; hash, pack number, length-code position and name offset
// are parallel. Each pack's entry names stay in memory (one arena per pack,
// per entry: the length, the unscrambled name, the type byte), so that a
// lookup compares names without opening the pack.
struct PackIndex {
  char* packNames[kPackListMax];
  uint8_t* nameArenas[kPackListMax];
  int32_t packCount;
  uint32_t fileTotal;
  uint32_t* hashes;
  uint32_t* packNumbers;
  uint32_t* namePositions;
  uint32_t* nameOffsets;  // into the pack's name arena
  uint8_t* disabled;  // replaced by an update pack
  uint32_t slotCount;
};
extern PackIndex g_PackIndex;

// Program-file pack base when the packs sit in data appended to it.
int64_t InsidePackBase();

int OpenPackFile(PackFileHandle* handle, const char* path);
int SeekPackFile(PackFileHandle* handle, int64_t offset);
int64_t TellPackFile(PackFileHandle* handle);
// Each returns 0, or -1 when fewer bytes than asked remain.
int ReadPackByte(PackFileHandle* handle, uint8_t* value);
int ReadPackU32(PackFileHandle* handle, uint32_t* value);
int ReadPackInt64(PackFileHandle* handle, int64_t* value);
int ReadPackBytes(PackFileHandle* handle, void* buffer, uint32_t n);
void ClosePackFile(PackFileHandle* handle);

// Start-up: 0, or -1 after its report (start-up then aborts).
int SetUpPacks();
int FindPackFiles(int maximumDepth, const char* startFolder);
// 0 registered or ignored, -1 limit or memory failure, -2 open failure.
int RegisterPackFile(const char* path);
// Frees the whole index (tests and shutdown).
void ResetPacks();

// 2 found, 0 not found. Names are compared against the directories read at
// set-up; a pack that can no longer be opened is reported by the load.
int FindPackEntry(LocatedFile* located, const char* name);
// 0, -2 damaged, -3 open or memory failure or unknown method.
int LoadPackEntry(LocatedFile* located, const char* name);
// Handle positioned right after the data: 0 intact, 1 repaired, -1 damaged
// beyond repair.
int VerifyAndRepairPackData(PackFileHandle* handle, uint8_t* data, uint32_t length, uint32_t expectedHash);

// The path a pack of the list is opened by.
void PackOpenPath(char* out, size_t outSize, uint32_t packNumber);
