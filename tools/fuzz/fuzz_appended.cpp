// Data appended to the program file: the input is the build size the
// program's resource would hold (4 bytes, little-endian) and the program
// file. The "KZER" header is checked as start-up does; when it holds, the
// pack inside the program file is set up and its entries loaded.
#include <cstring>
#include "files/appended_data.h"
#include "core/engine_globals.h"
#include "core/sjis.h"
#include "files/file_locator.h"
#include "files/pack_archive.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  if (size < 4) return 0;
  uint32_t buildSize;
  memcpy(&buildSize, data, 4);
  if (!FuzzWriteFile("game.exe", data + 4, size - 4)) return 0;
  CopySjis(g_ProgramPath, sizeof g_ProgramPath, (FuzzFolder() + "/game.exe").c_str());
  g_NativeBuildSizeResource = buildSize;
  g_PackedMode = g_InsideProgramMode = g_ReleaseFlag = g_AppendedDataFlag = g_ScreenSaverFlag = 0;
  g_AppendedDataOffset = 0;
  if (CheckAppendedData() == 1 && SetUpPacks() == 0) {
    FuzzReached();
    FuzzLoadPackEntries();
  }
  ResetPacks();
  g_PackedMode = g_InsideProgramMode = g_ReleaseFlag = g_AppendedDataFlag = g_ScreenSaverFlag = 0;
  FuzzResetEngine();
  return 0;
}
