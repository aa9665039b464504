/*
 * Passes compiled files through memory blocks: a link block with fixed words and a folder name,
 * and a run of records that each hold a name and its data. WriteCompiledRecords lays the records
 * out, and InstallMemoryList checks that same layout and points the g_MemoryList entries into the
 * block without copying. One list is installed at a time, and FreeMemoryList releases its block,
 * entries and pointers together.
 */
#include "files/compiler_link.h"
#include <cstdlib>
#include <cstring>
#include "files/file_locator.h"

// Assembled byte by byte, low byte first, so neither alignment nor the host's byte order matters.
uint32_t LinkWord(const volatile uint8_t* b, uint32_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

void SetLinkWord(volatile uint8_t* b, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

std::string LinkFolder(const volatile uint8_t* b) {
  std::string s;
  // The size test ends the loop when the field holds no zero byte.
  for (uint32_t i = 0; i < kLinkFolderSize && b[kLinkFolder + i]; ++i) s += (char)b[kLinkFolder + i];
  return s;
}

bool SetLinkFolder(volatile uint8_t* b, const std::string& folder) {
  // The closing zero must fit as well; a refused name leaves the old folder unchanged.
  if (folder.size() + 1 > kLinkFolderSize) return false;
  for (size_t i = 0; i < folder.size(); ++i) b[kLinkFolder + i] = (uint8_t)folder[i];
  b[kLinkFolder + folder.size()] = 0;
  return true;
}

uint32_t AnnouncedFilesSize(const volatile uint8_t* b) {
  uint32_t size = LinkWord(b, kLinkFilesSize);
  return size ? size : kLinkMinimumFilesSize;
}

uint64_t CompiledRecordsSize(const CompiledFiles& files) {
  uint64_t total = 0;
  // Length word, name with its zero, length word, data: a 4-letter name with 10 bytes takes 4 + 5
  // + 4 + 10 = 23.
  for (const auto& f : files) total += 4 + (uint64_t)f.first.size() + 1 + 4 + f.second.size();
  return total > 0xFFFFFFFFull ? 0 : total;
}

static void PutWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

bool WriteCompiledRecords(const CompiledFiles& files, uint8_t* out, uint64_t size) {
  uint64_t need = CompiledRecordsSize(files);
  // A need of 0 means either no files or a total beyond 32 bits; only the second is refused.
  if ((need == 0 && !files.empty()) || need > size) return false;
  uint8_t* p = out;
  for (const auto& f : files) {
    uint32_t n = (uint32_t)f.first.size() + 1, m = (uint32_t)f.second.size();
    PutWord(p, n);
    std::memcpy(p + 4, f.first.c_str(), n);
    p += 4 + n;
    PutWord(p, m);
    if (m) std::memcpy(p + 4, f.second.data(), m);
    p += 4 + m;
  }
  return true;
}

static uint8_t* g_memoryListBlock = nullptr;
static MemoryListFile* g_memoryListEntries = nullptr;

void FreeMemoryList() {
  std::free(g_MemoryList);
  std::free(g_memoryListEntries);
  std::free(g_memoryListBlock);
  g_MemoryList = nullptr;
  g_memoryListEntries = nullptr;
  g_memoryListBlock = nullptr;
  g_MemoryListCount = 0;
}

int32_t InstallMemoryList(uint8_t* block, uint32_t size, uint32_t count) {
  FreeMemoryList();
  // Ownership passes here even if no entry results, so the block must come from malloc or its kin
  // and must not be the one already installed.
  g_memoryListBlock = block;
  if (!block || count == 0) return 0;
  // Every record takes at least 9 bytes: no more entries than that can fit.
  uint32_t most = size / 9;
  // The cap also bounds the allocations: a 90-byte block gets at most 10 entries, whatever count
  // says.
  if (count > most) count = most;
  if (count == 0) return 0;
  g_memoryListEntries = (MemoryListFile*)std::calloc(count, sizeof(MemoryListFile));
  g_MemoryList = (MemoryListFile**)std::calloc(count, sizeof(MemoryListFile*));
  if (!g_memoryListEntries || !g_MemoryList) {
    // This frees the caller's block too.
    FreeMemoryList();
    return 0;
  }
  // Offsets are 64-bit so that a huge length cannot wrap around and pass the size tests.
  uint64_t at = 0;
  int32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 4 > size) break;
    uint32_t nameLength = LinkWord(block, (uint32_t)at);
    uint64_t name = at + 4;
    // The name needs at least its zero byte, plus room for the data length after it. A bad record
    // ends the walk, but the entries before it stay installed.
    if (nameLength == 0 || name + nameLength + 4 > size || block[name + nameLength - 1] != 0) break;
    uint64_t lengthAt = name + nameLength;
    uint32_t dataLength = LinkWord(block, (uint32_t)lengthAt);
    uint64_t data = lengthAt + 4;
    if (data + dataLength > size) break;
    MemoryListFile& e = g_memoryListEntries[n];
    e.name = (char*)block + name;
    e.size = dataLength;
    e.data = block + data;
    g_MemoryList[n++] = &e;
    at = data + dataLength;
  }
  g_MemoryListCount = n;
  return n;
}
