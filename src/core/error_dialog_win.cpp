/*
 * Presents a report in a modal dialog and can launch an editor on the failing script.
 * ShowEngineErrorDialog leaves the texts in two static pointers, ErrorDialogProc picks them up at
 * WM_INITDIALOG, and the edit button runs JumpToEditor without closing the dialog. The jump target
 * comes from g_JumpFile and g_JumpLine, which the report code sets beforehand.
 */
#include "core/error_dialog_win.h"
#include "core/editor_jump.h"
#include "core/engine_globals.h"
#include "core/main_window_win.h"
#include "core/error_report.h"
#include "core/modal_boxes_win.h"
#include "core/sjis.h"
#include <shellapi.h>
#include <cstring>

constexpr int kReportEdit = 1032;
constexpr int kEditButton = 1033;
constexpr int kExitButton = 1034;

static const char* g_dialogText = "";
static const char* g_dialogCaption = "";

void SetWindowTextCrLf(HWND w, const char* text) {
  char buf[2048];
  size_t n = 0;
  // One step writes up to two bytes, and the terminator needs a third: the last step starts at n =
  // 2045 at most, which leaves index 2047 for the terminator.
  for (const char* p = text; *p && n + 2 < sizeof buf; ++p) {
    if (*p == '\n') buf[n++] = '\r';
    buf[n++] = *p;
  }
  buf[n] = 0;
  // A double-byte character cut by the end of the buffer is dropped whole.
  buf[SjisBoundary(buf, n)] = 0;
  SetWindowTextA(w, buf);
}

static void JumpToEditor(HWND dialog) {
  if (!g_JumpFile) return;
  char path[kPathMax * 2];
  // The folder already ends in '\', so the two parts join without a separator.
  FormatSjis(path, sizeof path, "%s%s", g_ProgramFolder, g_JumpFile);
  char exe[264] = {};
  // FindExecutableA reports success with a value above 32.
  if ((INT_PTR)FindExecutableA(path, nullptr, exe) <= 32 || !exe[0]) return;
  char exeName[264];
  FileNameFromPath(exeName, sizeof exeName, exe);
  char params[1024];
  BuildEditorParameters(params, sizeof params, exeName, path, g_JumpLine);
  SHELLEXECUTEINFOA sei = {};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS;
  sei.hwnd = HostMainWindow();
  sei.lpFile = exe;
  sei.lpParameters = params;
  sei.nShow = SW_SHOWNORMAL;
  // SEE_MASK_NOCLOSEPROCESS hands the process handle to this code, which must close it. The handle
  // can be null even on success, when no new process was started.
  if (ShellExecuteExA(&sei) && sei.hProcess) CloseHandle(sei.hProcess);
}

INT_PTR CALLBACK ErrorDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      HMENU sys = GetSystemMenu(dialog, FALSE);
      // Without the close command the dialog is left through the exit button, the one control here
      // that calls EndDialog.
      if (sys) RemoveMenu(sys, SC_CLOSE, MF_BYCOMMAND);
      DrawMenuBar(dialog);
      SetWindowTextA(dialog, g_dialogCaption);
      SetWindowTextCrLf(GetDlgItem(dialog, kReportEdit), g_dialogText);
      HWND edit = GetDlgItem(dialog, kEditButton);
      HWND exit = GetDlgItem(dialog, kExitButton);
      // Outside developer runs the edit button is removed; in them it stays but is greyed when the
      // report has no script position. Default button and focus go together to the button that is
      // usable.
      if (g_DeveloperRunSwitch != 1) {
        DestroyWindow(edit);
        SendMessageA(dialog, DM_SETDEFID, kExitButton, 0);
        SetFocus(exit);
      } else if (!g_JumpFile) {
        EnableWindow(edit, FALSE);
        SendMessageA(dialog, DM_SETDEFID, kExitButton, 0);
        SetFocus(exit);
      } else {
        EnableWindow(edit, TRUE);
        SendMessageA(dialog, DM_SETDEFID, kEditButton, 0);
        SetFocus(edit);
      }
      // Returning 0 from WM_INITDIALOG keeps the focus set above; a nonzero value would let the
      // system choose it.
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == kExitButton) {
        EndDialog(dialog, kExitButton);
        return 1;
      }
      if (LOWORD(wp) == kEditButton) {
        JumpToEditor(dialog);
        return 1;
      }
      break;
  }
  return 0;
}

void ShowEngineErrorDialog(const char* caption, const char* text, uint32_t code) {
  ShowCursor(TRUE);
  // The pointers are stored, not copied, so both strings must stay valid until the dialog ends.
  g_dialogCaption = caption ? caption : "";
  g_dialogText = text ? text : "";
  HWND owner = HostMainWindowStands() ? HostMainWindow() : nullptr;
  HINSTANCE instance = HostInstance();
  KzDialogBoxParam(instance ? instance : GetModuleHandleA(nullptr), "IDD_KZE", owner, ErrorDialogProc, 0,
                   "dialog", g_dialogCaption, g_dialogText, (long)code, true, kExitButton);
}
