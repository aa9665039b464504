// The file locator: finds a file by name in the memory groups, the
// compiler's memory list, the pack archives or the program folder, and loads
// it whole into a heap buffer that the caller frees with free() (or gives
// back to the block pool, core/block_pool.h, where it may be kept for the
// next file of its size).
//
// Search order: memory groups, memory list, then packs and loose files
// (loose files first only when the packs are not inside the program file and
// the switch for the current mode asks for it).
#pragma once
#include <cstdint>

enum FileSourceKind : int8_t {
  kSourceNone = 0,
  kSourceDisk = 1,
  kSourcePack = 2,
  kSourceMemoryList = 3,
  kSourceMemoryGroup = 4,
};

// Type codes shared by the locator, pack entries and the readers.
enum ImageFileType : uint8_t {
  kFileTypeNone = 0,
  kFileTypeBmp = 1,
  kFileTypePng = 2,
  kFileTypeJpg = 3,
  kFileTypeGif = 4,
  kFileTypeWav = 5,
  kFileTypeOgg = 6,
  kFileTypePsd = 7,
  kFileTypeQcg = 8,
  kFileTypePsb = 9,
  kFileTypeWebp = 10,
};

struct LocatedFile {
  uint32_t size;
  uint8_t* data;
  int8_t kind;
  uint8_t type;
  uint32_t packIndexPosition;
  uint32_t packNumber;
  int64_t entryFieldPosition;
  uint32_t listIndex;
  uint32_t group;
  uint32_t groupIndex;
};

// Longest file path the locator builds (bytes, without the terminator).
constexpr int kLocatorPathMax = 260;

// ------------------------------------------------------------ switches
// Written by the engine-configuration loader before the first lookup.
extern uint8_t g_LooseFilesFirstUnpacked;
extern uint8_t g_LooseFilesFirstPacked;
// Extension order codes: images 1 ".png", 2 ".bmp", 3 ".jpg", 4 ".gif",
// 5 ".psb", 6 ".webp"; sounds 1 ".ogg", 2 ".wav"; other bytes are skipped.
// Resolution walks the first seven image bytes and the first two sound bytes.
extern uint8_t g_ImageExtensionOrder[8];
extern uint8_t g_SoundExtensionOrder[4];
// Packed mode: a pack holds "kzbin\kzcfg.qbn", or data is appended to the
// program file. Inside-program mode: the one pack sits in the program file.
extern uint8_t g_PackedMode;
extern uint8_t g_InsideProgramMode;

// ------------------------------------------------------------ memory sources
constexpr int kMemoryGroupCount = 4;
constexpr int kMemoryGroupSlots = 513;
constexpr int kMemoryGroupKeepMax = 512;
constexpr int kMemoryGroupNameSize = 261;

struct MemoryGroup {
  char* names[kMemoryGroupSlots];
  uint8_t* data[kMemoryGroupSlots];
  uint32_t sizes[kMemoryGroupSlots];
  uint8_t types[kMemoryGroupSlots];
  int32_t count;
};
// Reached by the frame thread and the sound thread: hold the engine lock
// around any direct use (the functions below take it themselves).
extern MemoryGroup g_MemoryGroups[kMemoryGroupCount];

// The compiled files handed over by the external compiler (developer mode);
// owned and filled by the developer link, read only here.
struct MemoryListFile {
  char* name;
  uint32_t size;
  uint8_t* data;
};
extern MemoryListFile** g_MemoryList;
extern int32_t g_MemoryListCount;

// ------------------------------------------------------------ lookups
// Returns the kind found (4, 3, 2, 1), 0 when no source has the file, -2 when
// a pack could not be opened. A loose-file hit gets its type from the
// extension only when wantType is non-zero.
int LocateFile(LocatedFile* located, const char* path, int wantType);

int FindMemoryGroupFile(LocatedFile* located, const char* name);
int FindMemoryListFile(LocatedFile* located, const char* name);
// 1 when the path names an existing file (not a folder).
int FindDiskFile(const char* path);

// Loaders: 0 with size and data filled, -3 open or memory failure, -2 damaged
// pack data. A failed loader leaves data null and size 0.
int LoadFileFromDisk(LocatedFile* located, const char* path);
int LoadFileFromMemoryList(LocatedFile* located, const char* name);
int LoadFileFromMemoryGroup(LocatedFile* located, const char* name);
// Loads by located->kind with the loader of that kind.
int LoadLocatedFile(LocatedFile* located, const char* name);

// The read rule of every engine reader of a fixed or script-given file: find
// in order, report 104060 / 104010 / 901040 (fatal, with the name) when not
// found or a pack cannot be opened, load by kind. 0 with *data (free() it)
// and *size filled; -1 on any failure (*data stays null).
int ReadEngineFile(const char* name, uint8_t** data, uint32_t* size);
// The same with the whole LocatedFile (for readers that need the type).
int ReadEngineFileLocated(const char* name, LocatedFile* located);

uint8_t FileTypeFromExtension(const char* name);

// Resource-name resolution. Modes: 0 image, 1 sound, 9 name as given.
enum ResolveMode { kResolveImage = 0, kResolveSound = 1, kResolveAsGiven = 9 };
// 0 found (outPath, at least kLocatorPathMax + 1 bytes, names the file found;
// located is filled), 1 not found, -1 failure (unknown mode, a name that does
// not fit, a pack that cannot be opened, a blank error). Rewrites name in
// place ('\' to '/').
int ResolveResourceFile(LocatedFile* located, char* outPath, char* name, int mode);

// Keeps a file in memory group `group` (0..3); see the file command.
// 0 done (also when the file does not exist), -1 failure.
int KeepFileInMemoryGroup(int group, int position, const char* name, int mode, int evict);
// Frees the entry's name and moves every later entry down one slot; the
// entry's data is not freed (the caller owns it then).
void RemoveMemoryGroupEntry(int group, int index);
// Frees every entry of every group (shutdown and tests).
void ClearMemoryGroups();
