#include "core/modal_boxes_win.h"
#include "core/error_report.h"
#include "core/test_log.h"
#include "core/test_seams.h"
#include "core/error_dialog_win.h"
#include "core/frame_gate.h"
#include "core/key_states.h"

DWORD g_MainThreadId = 0;

// A modal box made off the main thread is owned by (and talks to) the main
// thread's windows: while it is open the window procedure may run.
struct OffMainThreadCall {
  bool off = g_MainThreadId != 0 && GetCurrentThreadId() != g_MainThreadId;
  OffMainThreadCall() { if (off) g_FrameThreadInWindowCall.fetch_add(1); }
  ~OffMainThreadCall() { if (off) g_FrameThreadInWindowCall.fetch_sub(1); }
};

int DefaultButtonAnswer(UINT type) {
  // Buttons of each MB_ type in order; MB_DEFBUTTONn picks the n-th.
  static const int kButtons[][3] = {
      {IDOK, IDOK, IDOK},             // MB_OK
      {IDOK, IDCANCEL, IDCANCEL},     // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},   // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},        // MB_YESNOCANCEL
      {IDYES, IDNO, IDNO},            // MB_YESNO
      {IDRETRY, IDCANCEL, IDCANCEL},  // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
  };
  UINT kind = type & MB_TYPEMASK;
  if (kind > 6) kind = 0;
  UINT def = (type & MB_DEFMASK) >> 8;
  if (def > 2) def = 0;
  return kButtons[kind][def];
}

int KzMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  ShowCursorForModal();
  if (TestLogActive()) {
    TestLogAppend("msgbox", caption, text, 0, false);
    if (!g_TestSeams.realBoxes) return DefaultButtonAnswer(type);
  }
  OffMainThreadCall call;
  return MessageBoxA(owner, text, caption, type);
}

INT_PTR KzDialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param,
                         const char* kind, const char* caption, const char* text, long code, bool hasCode,
                         INT_PTR defaultResult) {
  ShowCursorForModal();
  if (TestLogActive()) {
    TestLogAppend(kind, caption, text, code, hasCode);
    if (!g_TestSeams.realBoxes) return defaultResult;
  }
  OffMainThreadCall call;
  return DialogBoxParamA(instance, templateName, owner, proc, param);
}

int PresentMessageBox(const char* caption, const char* text, uint32_t type) {
  return KzMessageBox(nullptr, text, caption, type);
}

void PresentErrorDialog(const char* caption, const char* text, uint32_t code) {
  ShowEngineErrorDialog(caption, text, code);
}
