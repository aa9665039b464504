// kzbin\kzc.qbn, the command definitions, errno texts and key codes; every
// name the reports use is read back; the game then starts over them.
#include "fuzz_support.h"
#include "vm/kzbin_format.h"
#include "vm/table_files.h"
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  if (FuzzStartProgramWith("kzbin\\kzc.qbn", data, size, 0) == 0) {
    FuzzReached();
    size_t sum = 0;
    for (int slot = -1; slot <= kCommandSlotCount; ++slot) {
      sum += strlen(CommandName(slot));
      for (int id = -1; id <= 256; ++id) sum += strlen(ArgumentName(slot, id));
    }
    for (int i = 0; i < kErrnoTextCount; ++i) sum += g_ErrnoTexts[i] ? strlen(g_ErrnoTexts[i]) : 0;
    if (sum == (size_t)-1) return 1;
  }
  FuzzResetEngine();
  return 0;
}
