// TheoraLib.dll from the program's search path, bound by name.
#include "media/theora_library.h"
#include <windows.h>
#include <cstring>

static HMODULE g_theoraDll = nullptr;
// The start-up's own reference (HoldTheoraLibrary), never given back.
static HMODULE g_theoraHeld = nullptr;

void HoldTheoraLibrary() {
  if (!g_theoraHeld) g_theoraHeld = LoadLibraryA("TheoraLib.dll");
}

void UnloadTheoraLibrary() {
  if (g_theoraDll) FreeLibrary(g_theoraDll);
  g_theoraDll = nullptr;
  std::memset(&TheoraEntryTable, 0, sizeof TheoraEntryTable);
}

int LoadTheoraLibrary() {
  UnloadTheoraLibrary();
  if (g_TheoraLoadFaultHook && g_TheoraLoadFaultHook()) return 0;
  g_theoraDll = LoadLibraryA("TheoraLib.dll");
  if (!g_theoraDll) return 0;
  for (int i = 0; i < kTheoraEntryCount; ++i) {
    FARPROC p = GetProcAddress(g_theoraDll, kTheoraEntryNames[i]);
    // A library without every entry would be called through a null slot.
    if (!p) {
      UnloadTheoraLibrary();
      return 0;
    }
    std::memcpy((char*)&TheoraEntryTable + i * sizeof(void*), &p, sizeof(void*));
  }
  return 1;
}

int TheoraLibraryLoaded() { return g_theoraDll ? 1 : 0; }
