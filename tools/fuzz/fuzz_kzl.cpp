// kzbin\kzl.qbn, the labels in their hash buckets; every label is looked up
// by its own name and checked against the code it points into.
#include "fuzz_support.h"
#include "vm/script_code.h"
#include "vm/table_files.h"
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  if (FuzzStartProgramWith("kzbin\\kzl.qbn", data, size, 0) == 0) {
    FuzzReached();
    for (uint32_t i = 0; i < g_LabelCount && i < 4096; ++i)
      if (g_LabelTable[i].name && FindLabel(g_LabelTable[i].name, strlen(g_LabelTable[i].name)) >= 0)
        CheckLabelTarget(i);
    FindLabel("SYSTEM_START", 12);
  }
  FuzzResetEngine();
  return 0;
}
