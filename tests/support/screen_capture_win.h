// Reading back what a window shows: the client area as the screen has it,
// and a capture written as a BMP (the end-to-end tests leave their
// screenshots in the test results this way).
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

struct Capture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, rows top-down
};

// The client area as the screen shows it (empty when the window has none).
Capture CaptureClient(HWND w);
// The client area as the window's own surface holds it. Under Wine this is
// what the window painted even where another program's window covers it on
// a display shared by tests running side by side; drawing that bypasses
// GDI (Direct3D) is not in it.
Capture CaptureClientSurface(HWND w);
// Writes a capture as a 32-bit top-down BMP.
bool SaveBmp(const Capture& c, const std::string& path);
