// The player's settings files kzcfg.dat and kzsfs.dat in the program
// folder, read and applied as start-up does (both get the input).
#include "core/engine_globals.h"
#include "core/sjis.h"
#include "core/user_settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  CopySjis(g_ProgramFolder, sizeof g_ProgramFolder, FuzzFolder().c_str());
  if (!FuzzWriteFile("kzcfg.dat", data, size) || !FuzzWriteFile("kzsfs.dat", data, size)) return 0;
  ResetUserSettings();
  ReadUserConfig();
  // The tile caps are set whenever kzcfg.dat was read, whatever it holds.
  if (g_UserSettings.tileCapWidth == 512) FuzzReached();
  SetupSaveFolder();
  return 0;
}
