/*
 * Answers the saver command line and hosts the preview window. HandleScreenSaverArgs chooses by
 * argument count and switch letter; for the preview it creates a child of the given parent and
 * pumps messages until that child is destroyed. The window procedure fills the two statics on
 * WM_CREATE, and painting only reads them.
 */
#include "app/screen_saver_win.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "app/engine_windows_win.h"
#include "core/error_report.h"
#include "files/screen_saver_preview.h"

static const char kPreviewClass[] = "QUELIXScreenSaver";

// The preview as the window procedure shows it: the file's header and its
// rows re-laid at a DIB's 4-byte row length.
static PreviewImage g_preview;
static bool g_previewReady = false;

static void LoadPreview() {
  g_preview = PreviewImage();
  g_previewReady = false;
  std::vector<uint8_t> bmp;
  // A failed read or parse leaves g_previewReady false; painting then draws nothing over the black
  // class brush.
  if (!ReadPreviewBitmap(&bmp)) return;
  g_previewReady = ParsePreviewBitmap(bmp.data(), (uint32_t)bmp.size(), &g_preview);
}

static void PaintPreview(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  if (dc && g_previewReady) {
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    std::memcpy(&info.bmiHeader, g_preview.infoHeader, sizeof info.bmiHeader);
    int32_t rows = (int32_t)g_preview.rows;
    StretchDIBits(dc, 0, 0, g_preview.width, rows, 0, 0, g_preview.width, rows, g_preview.pixels.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
  }
  EndPaint(w, &ps);
}

LRESULT CALLBACK ScreenSaverPreviewProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_CREATE:
      LoadPreview();
      return 0;
    case WM_PAINT:
      PaintPreview(w);
      return 0;
    case WM_DESTROY:
      // The posted quit message makes GetMessageA return 0, which ends the loop in
      // HandleScreenSaverArgs.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(w, message, wp, lp);
}

int CreateScreenSaverPreview(HWND parent) {
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNCLIENT | CS_BYTEALIGNWINDOW;
  wc.lpfnWndProc = ScreenSaverPreviewProc;
  wc.hInstance = g_Instance;
  wc.hIcon = LoadIconA(g_Instance, MAKEINTRESOURCEA(10001));
  wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  wc.lpszClassName = kPreviewClass;
  RegisterClassA(&wc);
  RECT r;
  if (!GetWindowRect(parent, &r)) return 1;
  int width = (int16_t)(r.right - r.left), height = (int16_t)(r.bottom - r.top);
  HWND w = CreateWindowExA(0, kPreviewClass, kPreviewClass, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                           0, 0, width, height, parent, nullptr, g_Instance, nullptr);
  return w ? 0 : 1;
}

static bool IsSwitch(const char* a, const char* letters) {
  // Just the first two characters count, so "/preview" passes for "pP" as "-P" does.
  return a && std::strlen(a) >= 2 && (a[0] == '/' || a[0] == '-') && std::strchr(letters, a[1]) && a[1];
}

static void ShowVersionBox() { ShowMessageF("情報", "スクリーンセーバー\n\nVersion 1.00"); }

int HandleScreenSaverArgs(int argc, char** argv) {
  if (argc == 3 && IsSwitch(argv[1], "pP")) {
    // The parent handle comes as decimal text: "/p 1234" gives argc 3 and the handle 1234.
    HWND parent = (HWND)(intptr_t)std::atoi(argv[2]);
    if (CreateScreenSaverPreview(parent) == 0) {
      MSG m;
      // The > 0 test also leaves the loop on -1, the error return of GetMessageA.
      while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
    }
    return -1;
  }
  if (argc == 3 && IsSwitch(argv[1], "aA")) {
    return -1;
  }
  if ((argc == 2 && IsSwitch(argv[1], "cC")) || argc == 1) {
    ShowVersionBox();
    return -1;
  }
  return 0;
}
