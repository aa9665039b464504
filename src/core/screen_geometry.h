// Window 0's geometry in one record: the logical screen size the scripts
// draw in, the client area's size in pixels and the size of the picture
// presented in it. The roof's window code changes it (start-up, the window
// and engine-settings commands, the window procedure, full screen); every
// floor that places something on window 0 reads it. All sizes are 0 until
// start-up has sized window 0 (tests without a window keep them so).
#pragma once
#include <cstdint>

struct ScreenGeometry {
  // Window 0's logical size, the coordinates of its layers: the configured
  // screen size at start-up (the desktop's when none is configured or in
  // screen-saver mode); changed by the engine-settings command and the
  // window command's logical size. Window 0's record carries the same value
  // as its width and height (SetWindowLogicalSize in app keeps them equal).
  int32_t logicalWidth, logicalHeight;
  // The main window's client area in pixels: the configured size at start-up;
  // follows the window as it is sized, maximised, restored and switched to
  // and from full screen (the window procedure and the full-screen code).
  int32_t clientWidth, clientHeight;
  // The picture presented in the client area (the stretch target): set with
  // the client size while windowed, recomputed by the scaling mode in full
  // screen and while maximised; half the desktop at start-up when the
  // configured size does not fit it.
  int32_t presentationWidth, presentationHeight;
};
extern ScreenGeometry g_ScreenGeometry;
