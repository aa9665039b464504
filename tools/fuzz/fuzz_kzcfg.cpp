// kzbin\kzcfg.qbn, the engine configuration, read as start-up reads it.
#include "fuzz_support.h"
#include "vm/engine_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  EngineConfig config{};
  if (ParseEngineConfig(data, size, &config) == 0) {
    FuzzReached();
    ApplyEngineConfig(config);
  }
  FuzzResetEngine();
  return 0;
}
