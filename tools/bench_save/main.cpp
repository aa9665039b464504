// Save-data timings: rewriting one section of a 50-section file through the
// temporary file and the atomic replace, against writing the same new file
// straight over the old one (the write the replace took the place of); and
// packing 500 memory slots of 100 KB each into DNO 1024.
//   bench_save [ROUNDS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "files/save_data.h"
#include "vm/save_sections.h"
#include "tools/common/direct_compression.h"
#include "vm/variables.h"

namespace fs = std::filesystem;
// <chrono> cannot be compiled with the Shift-JIS execution character set.
struct Clock {
  static double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
  }
};

static double Ms(double a, double b) { return b - a; }

static std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  fseek(f, 0, SEEK_END);
  b.resize((size_t)ftell(f));
  fseek(f, 0, SEEK_SET);
  if (fread(b.data(), 1, b.size(), f) != b.size()) b.clear();
  fclose(f);
  return b;
}

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 20;
  if (rounds < 1) rounds = 1;
  BindDirectCompression();
  fs::path folder = fs::temp_directory_path() / ("bench_save_" + std::to_string((long)getpid()));
  fs::create_directories(folder);
  std::string path = (folder / "bench.sd").string();
  SaveCommandNames names{"bench", "dno", "bench"};

  // 50 sections of a 2,500-element integer array (about 20 KB each before compression).
  if (AllocVariableTable(1010) != 0) return 1;
  VariableRecord* v = &g_VariableTable[1000];
  v->dimCount = 1;
  v->dims[0] = 2500;
  InitIntVariable(1000, 0);
  uint32_t x = 12345;
  for (int d = 1; d <= 50; ++d) {
    for (int k = 0; k < 2500; ++k) v->ints[k] = (x = x * 1103515245u + 12345u) >> 8;
    if (BuildVariableSection(d, 1000, true, 0) != 0) return 1;
  }
  if (WriteBlocksToFile(path.c_str(), names) != 0) return 1;
  size_t fileSize = ReadAll(path).size();

  double atomic = 0, direct = 0;
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 2500; ++k) v->ints[k] = (x = x * 1103515245u + 12345u) >> 8;
    BuildVariableSection(25, 1000, true, 0);
    auto t0 = Clock::now();
    if (WriteBlocksToFile(path.c_str(), names) != 0) return 1;
    auto t1 = Clock::now();
    atomic += Ms(t0, t1);
    // The same work without the temporary file: read the old file, then
    // write the new one over it in place.
    std::vector<uint8_t> image = ReadAll(path);
    auto t2 = Clock::now();
    std::vector<uint8_t> old = ReadAll(path);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(image.data(), 1, image.size(), f) != image.size() || fflush(f) != 0) return 1;
    fclose(f);
    auto t3 = Clock::now();
    direct += Ms(t2, t3);
  }
  printf("50-section file %zu bytes, %d rounds\n", fileSize, rounds);
  printf("figure save_rewrite_atomic_ms %.3f\n", atomic / rounds);
  printf("figure save_rewrite_in_place_ms %.3f\n", direct / rounds);
  printf("figure save_rewrite_ratio %.2f\n", direct > 0 ? atomic / direct : 0.0);

  // 500 slots of 100 KB of somewhat compressible bytes.
  const uint32_t kSlotBytes = 100 * 1024;
  for (int m = 0; m < kMemorySlotCount; ++m) {
    MemorySaveSlot& s = g_MemorySaveSlots[m];
    s.data = (uint8_t*)malloc(kSlotBytes);
    if (!s.data) return 1;
    s.capacity = s.writePosition = kSlotBytes;
    for (uint32_t k = 0; k < kSlotBytes; ++k)
      s.data[k] = (k % 7 == 0) ? (uint8_t)((x = x * 1103515245u + 12345u) >> 16) : (uint8_t)(k / 13);
  }
  auto p0 = Clock::now();
  if (PackMemorySlotsToBlock() != 0) return 1;
  auto p1 = Clock::now();
  printf("slot set %u bytes from %u\n", g_DataBlocks[kMemorySlotSetDno - 1].length, kMemorySlotCount * kSlotBytes);
  printf("figure save_pack_500_slots_ms %.1f\n", Ms(p0, p1));
  FreeDataBlocks(-1);
  FreeMemorySaveSlots();
  FreeVariableTable();
  fs::remove_all(folder);
  return 0;
}
