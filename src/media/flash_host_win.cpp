// The program's Flash host: the "kz_fls" child window and the Shockwave
// Flash control made in it by ATL (atl.dll of the system folder, bound on
// the first use), driven through IShockwaveFlash.
#include <windows.h>
#include <oleauto.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/main_window_win.h"
#include "core/sjis.h"
#include "core/error_report.h"
#include "media/flash_player.h"
#include "media/flash_win.h"
#include "media/main_thread_call_win.h"
#include "media/shockwave_flash_win.h"

namespace {

typedef BOOL(WINAPI* AtlAxWinInitFn)();
typedef HRESULT(WINAPI* AtlAxCreateControlFn)(LPCOLESTR name, HWND window, IStream* stream, IUnknown** container);
typedef HRESULT(WINAPI* AtlAxGetControlFn)(HWND window, IUnknown** control);

// tried is set by the first attempt, whatever its outcome. module is set only once all three entry
// points were found, so it, not the pointers, tells whether binding worked.
struct AtlBinding {
  uint8_t tried;
  HMODULE module;
  AtlAxWinInitFn winInit;
  AtlAxCreateControlFn createControl;
  AtlAxGetControlFn getControl;
};
AtlBinding g_atl = {};

HWND g_flashWindow = nullptr;
// Holds the one reference that QueryInterface returned; ReleaseFlashControl gives it back.
IShockwaveFlash* g_flash = nullptr;
// Stays 0 or 1, because CreateFlashControl releases the previous control before it counts a new
// one.
int32_t g_controlCount = 0;
// Filled by RegisterFlashWindowClass, which has to run before CreateHostWindow: that call needs
// both this title and the registered class.
char g_windowName[kPathMax + 1] = "";

constexpr char kFlashClass[] = "kz_fls";

// Loaded once a run: a missing library is announced once and the control
// is then never made.
bool BindAtl() {
  if (g_atl.tried) return g_atl.module != nullptr;
  g_atl.tried = 1;
  char path[MAX_PATH + 16];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  HMODULE m = nullptr;
  // A return of 0 is a failure and one of MAX_PATH or more means the buffer was too small. The
  // longest accepted folder has 259 characters; with the 8 of the file name and the terminator
  // that makes 268 bytes, within the 276 of the buffer.
  if (n > 0 && n < MAX_PATH) {
    std::strcat(path, "\\atl.dll");
    m = LoadLibraryA(path);
  }
  if (m) {
    g_atl.winInit = (AtlAxWinInitFn)(void*)GetProcAddress(m, "AtlAxWinInit");
    g_atl.createControl = (AtlAxCreateControlFn)(void*)GetProcAddress(m, "AtlAxCreateControl");
    g_atl.getControl = (AtlAxGetControlFn)(void*)GetProcAddress(m, "AtlAxGetControl");
    // All three entries are needed to make a control, so a library lacking one is unloaded and
    // treated as missing.
    if (!g_atl.winInit || !g_atl.createControl || !g_atl.getControl) {
      FreeLibrary(m);
      m = nullptr;
    }
  }
  if (!m) {
    ShowMessageF(nullptr, "%s", "ATL.DLLが見つかりませんでした。");
    return false;
  }
  g_atl.module = m;
  return true;
}

// Makes the child window, replacing an earlier one, and returns 1, or 0 when there is no main
// window or creation fails. As the window is a child, the rectangle is relative to the main
// window's client area.
int CreateHostWindow(MovieWindowRect r) {
  HWND main = HostMainWindow();
  if (!main) return 0;
  if (g_flashWindow) DestroyWindow(g_flashWindow);
  g_flashWindow = CreateWindowExA(0, kFlashClass, g_windowName, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                  r.x, r.y, r.width, r.height, main, nullptr, HostInstance(), nullptr);
  if (!g_flashWindow) return 0;
  ShowWindow(g_flashWindow, SW_SHOW);
  UpdateWindow(g_flashWindow);
  return 1;
}

void MoveHostWindow(MovieWindowRect r) {
  if (g_flashWindow) MoveWindow(g_flashWindow, r.x, r.y, r.width, r.height, TRUE);
}

void DestroyHostWindow() {
  if (g_flashWindow) DestroyWindow(g_flashWindow);
  g_flashWindow = nullptr;
}

int32_t CreateControl(const char* path) {
  // As many characters as CmdFlashOpen's path buffer has bytes, since a multibyte path does not
  // grow in character count when widened. If the conversion fails, an empty path is passed on.
  wchar_t wide[2 * kPathMax + 2];
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, (int)(sizeof wide / sizeof wide[0])) <= 0) wide[0] = 0;
  return CreateFlashControl(g_flashWindow, wide);
}

bool HasControl() { return g_flash != nullptr; }

// Writes the variable's text to out and returns 0, or returns -1 with out untouched when there is
// no control, no room, or no value from the player.
int GetVariableText(const char* name, char* out, size_t size) {
  if (!g_flash || size == 0) return -1;
  wchar_t wide[262];
  int n = MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 261);
  // On success n counts the terminator, so this writes just behind it: a three-letter name gives n
  // = 4 and sets wide[4]. That is why the conversion is limited to 261 of the 262 elements. On
  // failure n is 0 and the name becomes empty.
  wide[n > 0 ? n : 0] = 0;
  BSTR wname = SysAllocString(wide);
  BSTR value = nullptr;
  HRESULT hr = g_flash->GetVariable(wname, &value);
  SysFreeString(wname);
  if (FAILED(hr) || !value) {
    if (value) SysFreeString(value);
    return -1;
  }
  // A value of any length is read: its whole text converted, then as much
  // of it as out holds (the stored integer is its leading number).
  int need = WideCharToMultiByte(CP_ACP, 0, value, -1, nullptr, 0, nullptr, nullptr);
  // need includes the terminator, because the length -1 converts the source text up to and
  // including its own.
  char* text = need > 0 ? (char*)std::malloc((size_t)need) : nullptr;
  int m = text ? WideCharToMultiByte(CP_ACP, 0, value, -1, text, need, nullptr, nullptr) : 0;
  SysFreeString(value);
  if (m > 0) CopySjis(out, size, text);
  else out[0] = 0;
  std::free(text);
  return 0;
}

}  // namespace

void RegisterFlashWindowClass(HINSTANCE instance, const char* windowName) {
  std::snprintf(g_windowName, sizeof g_windowName, "%s", windowName);
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  wc.lpszClassName = kFlashClass;
  RegisterClassA(&wc);
}

// Replaces the control in the window and starts the movie, returning its frame count. 0 means that
// no control was made or that the count could not be had; HasControl tells the two apart.
int32_t CreateFlashControl(HWND window, const wchar_t* path) {
  if (!window || !BindAtl()) return 0;
  // The old reference must go before g_flash is overwritten further down. From here on a failure
  // leaves no control at all, not the previous one.
  ReleaseFlashControl();
  g_atl.winInit();
  IUnknown* container = nullptr;
  if (FAILED(g_atl.createControl(kShockwaveFlashClsidText, window, nullptr, &container))) return 0;
  // The container's reference is not kept: the control is fetched through the window instead.
  if (container) container->Release();
  IUnknown* unknown = nullptr;
  if (FAILED(g_atl.getControl(window, &unknown)) || !unknown) return 0;
  IShockwaveFlash* flash = nullptr;
  HRESULT hr = unknown->QueryInterface(kShockwaveFlashIid, (void**)&flash);
  // QueryInterface added a reference of its own on success, so this one is dropped in either case.
  unknown->Release();
  if (FAILED(hr) || !flash) return 0;
  g_flash = flash;
  ++g_controlCount;
  BSTR movie = SysAllocString(path);
  g_flash->put_Movie(movie);
  // An input BSTR stays the caller's property, so it is freed here after the call.
  SysFreeString(movie);
  long total = 0;
  if (FAILED(g_flash->get_TotalFrames(&total))) total = 0;
  g_flash->Play();
  return (int32_t)total;
}

// May be called with no control present: the count is then 0 and nothing is released. The window
// is left standing.
void ReleaseFlashControl() {
  if (g_controlCount > 0) {
    --g_controlCount;
    if (g_flash) g_flash->Release();
  }
  g_flash = nullptr;
}

int32_t GetFlashCurrentFrame() {
  long frame = 0;
  if (!g_flash || FAILED(g_flash->CurrentFrame(&frame))) return 0;
  return (int32_t)frame;
}

int IsFlashPlaying() {
  VARIANT_BOOL playing = VARIANT_FALSE;
  if (!g_flash || FAILED(g_flash->get_Playing(&playing))) return 0;
  // VARIANT_TRUE is -1, so it is turned into the 1 that the info command stores.
  return playing == VARIANT_TRUE ? 1 : 0;
}

// The table's calls run on the main thread, which owns the window and the
// control.
namespace {
// The lambda refers to this function's locals, here and in the wrappers below, so OnMainThread has
// to finish the call before it returns.
int CreateWindowOnMain(MovieWindowRect r) {
  int result = 0;
  auto call = [&] { result = CreateHostWindow(r); };
  OnMainThread(call);
  return result;
}
void MoveWindowOnMain(MovieWindowRect r) {
  auto call = [&] { MoveHostWindow(r); };
  OnMainThread(call);
}
void DestroyWindowOnMain() {
  auto call = [] { DestroyHostWindow(); };
  OnMainThread(call);
}
int32_t CreateControlOnMain(const char* path) {
  int32_t result = 0;
  auto call = [&] { result = CreateControl(path); };
  OnMainThread(call);
  return result;
}
void ReleaseControlOnMain() {
  auto call = [] { ReleaseFlashControl(); };
  OnMainThread(call);
}
int32_t CurrentFrameOnMain() {
  int32_t result = 0;
  auto call = [&] { result = GetFlashCurrentFrame(); };
  OnMainThread(call);
  return result;
}
int PlayingOnMain() {
  int result = 0;
  auto call = [&] { result = IsFlashPlaying(); };
  OnMainThread(call);
  return result;
}
int VariableOnMain(const char* name, char* out, size_t size) {
  // Starts as a failure, so the variable counts as not found unless the call sets something else.
  int result = -1;
  auto call = [&] { result = GetVariableText(name, out, size); };
  OnMainThread(call);
  return result;
}
}  // namespace

const FlashBackend kPlatformFlashBackend = {CreateWindowOnMain,  MoveWindowOnMain, DestroyWindowOnMain,
                                            CreateControlOnMain, ReleaseControlOnMain, HasControl,
                                            CurrentFrameOnMain,  PlayingOnMain,    VariableOnMain};
