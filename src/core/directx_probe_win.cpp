// The system-folder side of the DirectX probe: file versions from the
// version resources.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include "core/directx_probe.h"

// 0 (S_OK), E_INVALIDARG, E_FAIL (no readable version) or E_OUTOFMEMORY.
static HRESULT GetFileVersion64(const char* path, uint64_t* version) {
  if (!path || !version) return E_INVALIDARG;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &handle);
  // A size of 0 means the file is missing or has no version resource, so there is nothing to
  // allocate.
  if (size == 0) return E_FAIL;
  void* block = std::malloc(size);
  if (!block) return E_OUTOFMEMORY;
  HRESULT result = E_FAIL;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (GetFileVersionInfoA(path, 0, size, block) && VerQueryValueA(block, "\\", (void**)&info, &length) && info &&
      length >= sizeof(VS_FIXEDFILEINFO)) {
    *version = (uint64_t)info->dwFileVersionMS << 32 | info->dwFileVersionLS;
    result = S_OK;
  }
  // info points into block, so the version has to be copied out before this call.
  std::free(block);
  return result;
}

// context is the system folder's path, handed through ProbeDirectXRelease unchanged.
static bool ReadSystemFileVersion(const char* fileName, uint64_t* version, void* context) {
  const char* folder = (const char*)context;
  char path[MAX_PATH + 32];
  std::snprintf(path, sizeof path, "%s\\%s", folder, fileName);
  return SUCCEEDED(GetFileVersion64(path, version));
}

void DetectDirectXVersion(int32_t* major, int32_t* minor, char* letter) {
  char folder[260] = "";
  UINT n = GetSystemDirectoryA(folder, sizeof folder);
  // GetSystemDirectoryA returns 0 on failure and the needed size when the buffer is too small; in
  // both cases folder holds no usable path.
  if (n == 0 || n >= sizeof folder) {
    *major = 0;
    *minor = 0;
    *letter = ' ';
    return;
  }
  ProbeDirectXRelease(ReadSystemFileVersion, folder, major, minor, letter);
}
