// The portable part of the appended-data check: the header is read with the
// C runtime from the program path; only the resource read is Win32.
#include "files/appended_data.h"

#include <cstring>

#include "core/engine_globals.h"
#include "core/error_report.h"
#include "files/file_locator.h"
#include "core/file_system.h"
#include "core/byte_order.h"

uint32_t g_AppendedBuildSize = 0;

uint64_t ReadAppendedHeader() {
  FILE* f = OpenFileForRead(g_ProgramPath);
  if (!f) return 0;
  if (g_AppendedBuildSize != 0 && SeekFile64(f, g_AppendedBuildSize, SEEK_SET) == 0) {
    uint8_t header[kAppendedHeaderSize];
    // The marker is compared before the rest is read, and the globals change only once all 12
    // bytes are in.
    if (fread(header, 1, 4, f) == 4 && memcmp(header, kAppendedMarker, 4) == 0 &&
        fread(header + 4, 1, 8, f) == 8) {
      g_AppendedDataOffset = ReadU32(header + 4);
      if (ReadU32(header + 8) != 0) g_ScreenSaverFlag = 1;
    }
  }
  int64_t size = FileLength64(f);
  fclose(f);
  // A failed length gives 0, as an unopenable file does; CheckAppendedData takes either as nothing
  // appended.
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

bool VerifyAppendedMarker() {
  FILE* f = OpenFileForRead(g_ProgramPath);
  if (!f) return false;
  char marker[4];
  bool ok = SeekFile64(f, g_AppendedBuildSize, SEEK_SET) == 0 && fread(marker, 1, 4, f) == 4 &&
            memcmp(marker, kAppendedMarker, 4) == 0;
  fclose(f);
  return ok;
}

int CheckAppendedData() {
  // Must be stored before ReadAppendedHeader, which seeks to this offset.
  g_AppendedBuildSize = ReadBuildSizeResource();
  uint64_t fileSize = ReadAppendedHeader();
  if (g_AppendedBuildSize == 0) {
    ShowMessageF(nullptr, "FS");
    return -1;
  }
  // A file exactly as long as its build size has nothing behind it.
  if (g_AppendedBuildSize == kPlainBuildSize || fileSize == 0 || fileSize == g_AppendedBuildSize) return 0;
  // ReadAppendedHeader returns only the length, not whether it met the marker, so the marker is
  // tested again before the mode flags are set.
  if (!VerifyAppendedMarker()) return 0;
  g_ReleaseFlag = 1;
  g_AppendedDataFlag = 1;
  g_PackedMode = 1;
  g_InsideProgramMode = 1;
  return 1;
}
