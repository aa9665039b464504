// sdtool: lists the sections of a save-data file, and writes small valid
// save files (built by the engine's own writer) as fuzz seeds.
//   sdtool dump FILE     header, then one line per section in file order
//   sdtool seeds DIR     vars.sd, set.sd, layer.sd, slots.sd
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/save_data.h"
#include "vm/save_sections.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "tools/common/direct_compression.h"
#include "vm/variables.h"
#include "app/engine_wiring.h"

static uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

static int Dump(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "sdtool: cannot open %s\n", path);
    return 1;
  }
  std::vector<uint8_t> b;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
  fclose(f);
  if (b.size() < kSaveHeaderSize || memcmp(b.data(), "KZSD", 4) != 0) {
    fprintf(stderr, "sdtool: %s is not a save-data file\n", path);
    return 1;
  }
  printf("version %u sections %u entries %u size %zu\n", U32(b, 4), U32(b, 8), U32(b, 12), b.size());
  for (uint32_t d = 1; d <= 1024; ++d)
    if (uint32_t at = U32(b, 12 + 4 * d)) printf("table dno %u offset %u\n", d, at);
  for (size_t at = kSaveHeaderSize; at < b.size();) {
    if (b.size() - at < 16) {
      printf("damaged tail at %zu (%zu bytes)\n", at, b.size() - at);
      return 1;
    }
    uint32_t stored = U32(b, at + 8);
    printf("section at %zu dno %u kind %u flag %u field %u stored %u uncompressed %u\n", at, U32(b, at), b[at + 4],
           b[at + 5], b[at + 6] | b[at + 7] << 8, stored, U32(b, at + 12));
    if (stored > b.size() - at - 16) {
      printf("damaged: section runs past the end\n");
      return 1;
    }
    at += 16 + stored;
  }
  return 0;
}

static void Declare(uint32_t n, VariableType t, uint32_t dim, uint8_t attribute) {
  VariableRecord* v = &g_VariableTable[n];
  v->dimCount = dim ? 1 : 0;
  v->dims[0] = dim;
  v->attribute = attribute;
  if (t == kVarInt) InitIntVariable(n, 0);
  if (t == kVarFloat) InitFloatVariable(n, 1.5);
  if (t == kVarString) InitStringVariable(n, "seed", 4);
}

static int Seeds(const std::string& dir) {
  if (AllocVariableTable(1010) != 0) return 1;
  Declare(1000, kVarInt, 4, 1);
  Declare(1001, kVarString, 3, 2);
  Declare(1002, kVarFloat, 0, 1);
  for (int k = 0; k < 4; ++k) g_VariableTable[1000].ints[k] = k * 1000 - 1;
  SaveCommandNames names{"sdtool", "dno", "seed"};
  auto path = [&](const char* name) { return dir + "/" + name; };
  int failed = 0;
  failed |= BuildVariableSection(1, 1000, true, 0) | BuildVariableSection(2, 1001, true, 0) |
            BuildVariableSection(3, 1002, false, 0) | BuildVariableSection(4, 1001, false, 2);
  failed |= WriteBlocksToFile(path("vars.sd").c_str(), names);
  failed |= BuildVariableSetSection(4, 3, 2) | BuildVariableSetSection(7, 1, 1);
  failed |= WriteBlocksToFile(path("set.sd").c_str(), names);
  WireEngine();
  if (CreateStandingNodes() != 0) return 1;
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/seed", 0, 1);
  LayerImage* r = AttachNewLayerRecord(node);
  uint32_t* px = r ? AllocPixelBuffer(nullptr, 4, 3, nullptr) : nullptr;
  if (!px) return 1;
  for (int k = 0; k < 12; ++k) px[k] = 0xFF000000u | (uint32_t)k * 0x111111u;
  InstallImageBuffer(r, px, 4, 3);
  failed |= BuildLayerSection(3, r);
  failed |= WriteBlocksToFile(path("layer.sd").c_str(), names);
  failed |= BuildVariableSection(1, 1000, true, 0) | WriteBlocksToSlot(0);
  failed |= BuildVariableSection(2, 1001, true, 0) | WriteBlocksToSlot(3);
  failed |= PackMemorySlotsToBlock() | WriteBlocksToFile(path("slots.sd").c_str(), names);
  FreeMemorySaveSlots();
  DestroyObjectTrees();
  FreeVariableTable();
  return failed ? 1 : 0;
}

int main(int argc, char** argv) {
  BindDirectCompression();
  if (argc == 3 && strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
  if (argc == 3 && strcmp(argv[1], "seeds") == 0) return Seeds(argv[2]);
  fprintf(stderr, "usage: sdtool dump FILE | sdtool seeds DIR\n");
  return 2;
}
