// The build-size resource of the program file.
#include <windows.h>

#include "files/appended_data.h"
#include "core/test_seams.h"
#include "core/byte_order.h"

uint32_t g_NativeBuildSizeResource = kPlainBuildSize;

uint32_t ReadBuildSizeResource() {
  // Unattended runs may pretend a missing resource, which no built program has.
  if (g_TestSeams.buildSize >= 0) return (uint32_t)g_TestSeams.buildSize;
  HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCEA(201), "KZ_RES");
  if (!res) return 0;
  if (SizeofResource(nullptr, res) < 4) return 0;
  HGLOBAL h = LoadResource(nullptr, res);
  if (!h) return 0;
  const BYTE* p = static_cast<const BYTE*>(LockResource(h));
  if (!p) return 0;
  return ReadU32(p);
}
