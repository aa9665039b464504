// Screen-saver mode: a game built as a screen saver answers the saver
// command line of Windows before the engine starts (the preview in the
// display settings' little window, the configuration request's version
// box); any other start runs the game as the saver itself.
#pragma once
#include <windows.h>

// Called only in screen-saver mode, on the C runtime's arguments: 0 run
// normally; -1 the command was handled and the program ends (the caller
// then releases its mutexes).
int HandleScreenSaverArgs(int argc, char** argv);
// The preview window inside the parent window: 0 created; 1 failure.
int CreateScreenSaverPreview(HWND parent);
LRESULT CALLBACK ScreenSaverPreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
