// Every modal box and dialog of the engine goes through these wrappers:
// they ask for the cursor first (a cursor the auto-hide or a script hid
// would leave the user without a pointer over the box), and under
// KZ_TEST_LOG they record the box instead of waiting for a click.
#pragma once
#include <windows.h>
#include <cstdint>

// MessageBoxA, or under KZ_TEST_LOG a "msgbox" record and the default
// button's answer.
int KzMessageBox(HWND owner, const char* text, const char* caption, UINT type);
// DialogBoxParamA, or under KZ_TEST_LOG a record of the given kind, caption
// and text, and the result the dialog's default button would give.
INT_PTR KzDialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param,
                         const char* kind, const char* caption, const char* text, long code, bool hasCode,
                         INT_PTR defaultResult);
// The presenters of the error reports and ShowMessageF (g_CoreHost's
// errorDialog and messageBox), handed over by the program's wiring.
int PresentMessageBox(const char* caption, const char* text, uint32_t type);
void PresentErrorDialog(const char* caption, const char* text, uint32_t code);
// The answer of a box's default button for a MessageBoxA type.
int DefaultButtonAnswer(UINT type);
// The thread that runs WinMain and owns the engine windows.
extern DWORD g_MainThreadId;
