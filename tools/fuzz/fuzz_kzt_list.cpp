// kzbin\kzt_list.qbn, the script-file list; the game starts over it and
// every name is read back.
#include "fuzz_support.h"
#include "vm/script_code.h"
#include "vm/table_files.h"
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  if (FuzzStartProgramWith("kzbin\\kzt_list.qbn", data, size, 0) == 0) {
    FuzzReached();
    size_t sum = 0;
    for (uint32_t f = 0; f <= g_ScriptFileCount; ++f) {
      const char* name = ScriptFileName(f);
      sum += name ? strlen(name) : 0;
    }
    if (sum == (size_t)-1) return 1;
  }
  FuzzResetEngine();
  return 0;
}
