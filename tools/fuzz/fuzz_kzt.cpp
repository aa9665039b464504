// kzbin\kzt.qbn, the variable table header, and the declarations made
// with the variable count it gives.
#include "fuzz_support.h"
#include "vm/table_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  if (FuzzStartProgramWith("kzbin\\kzt.qbn", data, size, 0) == 0) FuzzReached();
  FuzzResetEngine();
  return 0;
}
