// The error dialog IDD_KZE: the report text, and in developer runs a button
// that opens the failing script in the author's editor at the failing line.
#pragma once
#include <windows.h>
#include <cstdint>

// Shows the dialog (or its KZ_TEST_LOG record) and waits until it ends.
void ShowEngineErrorDialog(const char* caption, const char* text, uint32_t code);
INT_PTR CALLBACK ErrorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// SetWindowTextA after turning every LF into CR LF.
void SetWindowTextCrLf(HWND window, const char* text);
