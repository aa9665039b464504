// A pack archive in the game folder: its header and directory set up as
// start-up does, then its entries found and loaded with the hash check and
// the parity repair of damaged data.
#include "files/file_locator.h"
#include "files/pack_archive.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  if (!FuzzWriteFile("data.qpf", data, size)) return 0;
  g_PackedMode = 0;
  g_InsideProgramMode = 0;
  // Start-up looks for packs in the current folder.
  FuzzEnterFolder();
  if (SetUpPacks() == 0) {
    if (g_PackIndex.packCount > 0) FuzzReached();
    FuzzLoadPackEntries();
  }
  ResetPacks();
  FuzzLeaveFolder();
  FuzzResetEngine();
  return 0;
}
