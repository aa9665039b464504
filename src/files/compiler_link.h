// The developer link's shared memory, as plain bytes: the layout of the
// first block (status, acknowledge, result, file count, size of the second
// block, version, folder), the compiled-file records of the second block
// (name length, name with its zero, data length, data), and the memory list
// of the file locator built from one heap copy of the second block. The
// engine (app/compiler_link_win.cpp) and the stand-in compiler
// (tools/zevad) both use it; only the mapping and the process are Win32.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr char kCompilerBlockName[] = "QUELIXCompilerFileMapObject";
constexpr char kCompilerFilesBlockName[] = "QUELIXCompilerFileMapObject2";
constexpr uint32_t kCompilerBlockSize = 512;
constexpr uint32_t kCompilerLinkVersion = 555;
// Offsets in the first block.
constexpr uint32_t kLinkStatus = 0;       // compiler: 1 when the files are ready
constexpr uint32_t kLinkAcknowledge = 4;  // engine: 1 once the second block exists, cleared
constexpr uint32_t kLinkResult = 12;      // compiler: a byte, 1 success
constexpr uint32_t kLinkFileCount = 16;   // compiler
constexpr uint32_t kLinkFilesSize = 20;   // compiler: size of the second block (0 means 16)
constexpr uint32_t kLinkVersion = 128;    // engine: 555
constexpr uint32_t kLinkFolder = 132;     // program folder in, working folder out
constexpr uint32_t kLinkFolderSize = kCompilerBlockSize - kLinkFolder;  // 380
constexpr uint32_t kLinkMinimumFilesSize = 16;
// The largest second block the engine takes: a game's compiled scripts are
// a few megabytes; a size beyond this is a damaged word.
constexpr uint32_t kLinkMaximumFilesSize = 256u << 20;

uint32_t LinkWord(const volatile uint8_t* block, uint32_t offset);
void SetLinkWord(volatile uint8_t* block, uint32_t offset, uint32_t value);
// The folder field as text (stops at its zero or at the field's end).
std::string LinkFolder(const volatile uint8_t* block);
// Writes the folder with its zero; false (and nothing written) when it does
// not fit the 380-byte field.
bool SetLinkFolder(volatile uint8_t* block, const std::string& folder);
// Size of the second block the compiler announced, 16 for 0.
uint32_t AnnouncedFilesSize(const volatile uint8_t* block);

typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> CompiledFiles;
// Bytes the records of the files take (0 when they would exceed 4 GB).
uint64_t CompiledRecordsSize(const CompiledFiles& files);
// Writes the records back to back; false when they do not fit in size.
bool WriteCompiledRecords(const CompiledFiles& files, uint8_t* out, uint64_t size);

// Walks count records of the copied block (owned by the list from then
// on) and makes them the file locator's memory list. A record that runs
// past the block's end, or whose name has no zero inside its length, ends
// the walk: the records before it are kept. Returns the number of files in
// the list.
int32_t InstallMemoryList(uint8_t* block, uint32_t size, uint32_t count);
// Frees the list and its block (shutdown and tests).
void FreeMemoryList();
