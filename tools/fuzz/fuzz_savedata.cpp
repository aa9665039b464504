// A save-data file (or a memory-slot image): every section read as the load
// command reads it and restored into a small variable table and a layer;
// DNO 1024 replaces the memory slots, which are then read in turn.
#include <cstdlib>

#include "files/save_data.h"
#include "fuzz_support.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "vm/save_commands.h"
#include "vm/variables.h"
#include "app/engine_wiring.h"

// A dim of 0 leaves dimCount at 0, as for variable 1002; 1000 gets one dimension of 4.
static void Declare(uint32_t n, VariableType t, uint32_t dim, uint8_t attribute) {
  VariableRecord* v = &g_VariableTable[n];
  v->dimCount = dim ? 1 : 0;
  v->dims[0] = dim;
  v->attribute = attribute;
  if (t == kVarInt) InitIntVariable(n, 0);
  if (t == kVarFloat) InitFloatVariable(n, 0);
  if (t == kVarString) InitStringVariable(n, "", 0);
}

// A section that replaced the memory slots, or one with no payload, has nothing to restore here.
// The payload stays the caller's to free.
static void Restore(const LoadedSection& s, int dno) {
  if (s.slotSet || !s.payload) return;
  if (s.kind == kSectionVariableSet) {
    RestoreVariableSet(s.payload, s.length, "fuzz", "LOAD");
  } else if (s.kind == kSectionLayer) {
    ObjectNode* node = FindObjectByPath(g_LayerTree, "W0/fuzz", 0);
    if (node) RestoreLayerImage(node, "W0/fuzz", s.payload, s.length);
  } else {
    // The section number spreads the restores over the three declared variables: 7 gives 1001,
    // false and 3, while 4 gives 1001, true and 0.
    RestoreVariable(1000 + dno % 3, dno % 2 == 0, dno % 4, s.payload, s.length, "fuzz", "LOAD");
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  AllocVariableTable(1010);
  Declare(1000, kVarInt, 4, 1);
  Declare(1001, kVarString, 3, 2);
  Declare(1002, kVarFloat, 0, 1);
  WireEngine();
  CreateStandingNodes();
  AttachNewLayerRecord(CreateObjectNode(g_LayerTree, "W0/fuzz", 0, 1));
  const SaveCommandNames names{"LOAD", "dno", "fuzz"};
  bool reached = false;
  for (int dno : {1, 2, 3, 4, 7, 1024}) {
    // Zeroed each round, so the free below gets null when the read set no payload, which free
    // accepts.
    LoadedSection s{};
    if (ReadSectionFromImage(data, size, dno, true, names, &s) == 0) {
      reached = true;
      Restore(s, dno);
    }
    free(s.payload);
  }
  if (reached) FuzzReached();
  // Runs after the loop above because 1024 comes last there and may have replaced the slots read
  // here.
  for (int slot : {0, 3}) {
    for (int dno : {1, 2}) {
      LoadedSection s{};
      if (ReadSectionFromSlot(slot, dno, names, &s) == 0) Restore(s, dno);
      free(s.payload);
    }
  }
  // The slots, data blocks, trees and table are globals, so they are torn down here before the
  // next input.
  FreeMemorySaveSlots();
  FreeDataBlocks(-1);
  DestroyObjectTrees();
  FreeVariableTable();
  FuzzResetEngine();
  return 0;
}
