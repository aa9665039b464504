/*
 * Copies a window's client area through GDI into plain pixel words and writes such captures as BMP
 * files. Both capture functions hand a device context and a start point to CopyFrom, which draws
 * into a temporary bitmap and takes the pixels out. Rows run top-down from there into the file, so
 * nothing is flipped on the way.
 */
#include "screen_capture_win.h"
#include "test_support.h"

// Copies width × height from (x, y) of a device context.
static Capture CopyFrom(HDC source, int x, int y, int32_t width, int32_t height) {
  Capture c;
  c.width = width;
  c.height = height;
  if (c.width <= 0 || c.height <= 0) return c;
  HDC mem = CreateCompatibleDC(source);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = c.width;
  // A negative height makes the bitmap top-down, so its first row is the top one.
  bi.bmiHeader.biHeight = -c.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bmp && bits) {
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, c.width, c.height, source, x, y, SRCCOPY);
    // GDI may batch drawing calls; the flush finishes the copy before the bits are read directly.
    GdiFlush();
    const uint32_t* p = (const uint32_t*)bits;
    c.rgb.assign(p, p + (size_t)c.width * c.height);
    // The fourth byte carries no colour, so it is cleared to make pixels comparable.
    for (uint32_t& v : c.rgb) v &= 0xFFFFFFu;
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(mem, old);
  }
  if (bmp) DeleteObject(bmp);
  DeleteDC(mem);
  return c;
}

// The client area as the screen shows it.
Capture CaptureClient(HWND w) {
  RECT client;
  POINT origin = {0, 0};
  if (!GetClientRect(w, &client) || !ClientToScreen(w, &origin)) return Capture();
  HDC screen = GetDC(nullptr);
  Capture c = CopyFrom(screen, origin.x, origin.y, client.right, client.bottom);
  ReleaseDC(nullptr, screen);
  return c;
}

// The client area as the window's own surface holds it.
Capture CaptureClientSurface(HWND w) {
  RECT client;
  if (!GetClientRect(w, &client)) return Capture();
  HDC dc = GetDC(w);
  Capture c = CopyFrom(dc, 0, 0, client.right, client.bottom);
  ReleaseDC(w, dc);
  return c;
}

// Writes a capture as a 32-bit top-down BMP.
bool SaveBmp(const Capture& c, const std::string& path) {
  std::string bytes(54, '\0');
  // Writes the low n bytes of v, lowest first: 70 in four bytes becomes 70, 0, 0, 0.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[at + i] = (char)(v >> (8 * i));
  };
  uint32_t size = (uint32_t)c.rgb.size() * 4;
  bytes[0] = 'B';
  bytes[1] = 'M';
  put(2, 54 + size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, (uint32_t)c.width, 4);
  put(22, (uint32_t)-c.height, 4);
  put(26, 1, 2);
  put(28, 32, 2);
  put(34, size, 4);
  // Little-endian 0x00RRGGBB words lie in memory as B, G, R, 0, the order a 32-bit BMP uses, and
  // such rows need no padding.
  bytes.append((const char*)c.rgb.data(), size);
  return WriteFileBytes(path, bytes);
}
