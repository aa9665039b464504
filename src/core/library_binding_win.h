// Loading a support library and its entries at start-up, with the box each
// floor's binding shows for a missing library (its system error text) or a
// missing entry (the name it is shown by).
#pragma once
#include <windows.h>

// The library by name; null, after the box, when it does not load.
HMODULE LoadLibraryOrReport(const char* name);
// The entry by name or ordinal (MAKEINTRESOURCEA); null when missing, after
// the box unless shownName is null.
FARPROC EntryOrReport(HMODULE dll, const char* entry, const char* shownName);
