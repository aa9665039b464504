// kzbin\kzv.qbn, the variable declarations: parsed, then every global one
// made as the game starts, and those of script file 0.
#include "fuzz_support.h"
#include "vm/table_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  if (FuzzStartProgramWith("kzbin\\kzv.qbn", data, size, 0) == 0) {
    FuzzReached();
    CreateDeclaredVariables(0);
  }
  FuzzResetEngine();
  return 0;
}
