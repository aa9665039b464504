/*
 * Binds the entries of KZEmote.dll by ordinal into the shared table and then raises the switch;
 * when either library fails to load it returns early with both untouched.
 */
#include "media/emote_library.h"
#include <windows.h>
#include <cstring>

static HMODULE g_emoteDll = nullptr;

int LoadEmoteLibrary() {
  // The driver library is only probed: KZEmote.dll loads it itself.
  HMODULE driver = LoadLibraryA("emotedriver.dll");
  if (!driver) return 0;
  FreeLibrary(driver);
  g_emoteDll = LoadLibraryA("KZEmote.dll");
  if (!g_emoteDll) return 0;
  struct Range {
    int first, last;
  };
  static const Range kRanges[] = {{1, 3}, {101, 121}, {201, 256}};
  for (const Range& r : kRanges)
    for (int ordinal = r.first; ordinal <= r.last; ++ordinal)
      EmoteEntryTable[ordinal] = (void*)GetProcAddress(g_emoteDll, MAKEINTRESOURCEA(ordinal));
  g_EmoteEnabled = 1;
  return 0;
}

// Also valid after a failed load: a null module is skipped, and the cleared table makes
// BoundEmoteEntry return null.
void FreeEmoteLibrary() {
  if (g_emoteDll) FreeLibrary(g_emoteDll);
  g_emoteDll = nullptr;
  std::memset(EmoteEntryTable, 0, sizeof EmoteEntryTable);
  g_EmoteEnabled = 0;
}
