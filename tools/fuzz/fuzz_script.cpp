// kzbin\kzt00000.qbn, the script code of the file "SYSTEM_START" is in:
// descrambled, bound, its constant labels resolved, then run for a few
// passes of a bounded number of commands each.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  if (FuzzStartProgramWith("kzbin\\kzt00000.qbn", data, size, 4) == 0) FuzzReached();
  FuzzResetEngine();
  return 0;
}
