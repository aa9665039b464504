// The process's private bytes and open handles, as the soak records sample
// them. Wine answers PrivateUsage with its page-file figure (0 without swap) and
// GetProcessHandleCount with 0, so a zero from either is not believed: the
// committed private regions are then summed with VirtualQuery and the
// process's entries in the system handle table counted.
#include "app/process_counters_win.h"
#include <windows.h>
#include <psapi.h>
#include <cstddef>
#include <cstdlib>

static uint64_t CommittedPrivateBytes() {
  uint64_t total = 0;
  MEMORY_BASIC_INFORMATION mbi;
  uintptr_t at = 0;
  while (VirtualQuery(reinterpret_cast<void*>(at), &mbi, sizeof mbi) == sizeof mbi) {
    if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) total += mbi.RegionSize;
    uintptr_t next = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return total;
}

struct SystemHandleEntry {
  ULONG ownerPid;
  BYTE objectType, flags;
  USHORT handle;
  void* object;
  ACCESS_MASK access;
};
struct SystemHandleTable {
  ULONG count;
  SystemHandleEntry entries[1];
};
typedef LONG(WINAPI* QuerySystemInformationFn)(ULONG, void*, ULONG, ULONG*);

static uint32_t HandlesInSystemTable() {
  static QuerySystemInformationFn query = reinterpret_cast<QuerySystemInformationFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return 0;
  const ULONG kSystemHandleInformation = 16;
  const LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  ULONG size = 64 * 1024;
  for (int tries = 0; tries < 8; ++tries, size *= 2) {
    void* buffer = malloc(size);
    if (!buffer) return 0;
    ULONG needed = 0;
    LONG status = query(kSystemHandleInformation, buffer, size, &needed);
    if (status == kInfoLengthMismatch) {
      free(buffer);
      continue;
    }
    uint32_t mine = 0;
    if (status >= 0) {
      const SystemHandleTable* table = static_cast<const SystemHandleTable*>(buffer);
      ULONG fits = (size - offsetof(SystemHandleTable, entries)) / sizeof(SystemHandleEntry);
      ULONG count = table->count < fits ? table->count : fits;
      DWORD pid = GetCurrentProcessId();
      for (ULONG i = 0; i < count; ++i) mine += table->entries[i].ownerPid == pid ? 1 : 0;
    }
    free(buffer);
    return mine;
  }
  return 0;
}

void ReadProcessCountersWin(ProcessCounters* out) {
  *out = {};
  PROCESS_MEMORY_COUNTERS_EX pm = {};
  pm.cb = sizeof pm;
  if (GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS*)&pm, sizeof pm))
    out->privateBytes = pm.PrivateUsage;
  if (out->privateBytes == 0) out->privateBytes = CommittedPrivateBytes();
  DWORD handles = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &handles)) out->handles = handles;
  if (out->handles == 0) out->handles = HandlesInSystemTable();
}
