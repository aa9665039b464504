/*
 * Bridges script commands to Win32 calls through handlers that BindHostCommands installs in the
 * command table. Each handler first decodes its arguments with FetchCommandArgs; every later
 * ArgPresent, ArgText or Arg call reads that decoded state, so nothing may come before the fetch.
 * Results go back through the variable and element an argument refers to, and a negative element
 * means there is nowhere to write. Absent optional arguments mostly turn a command into a no-op
 * returning 0, while -1 reports that the fetch or a needed resource failed.
 */
#include "vm/host_commands.h"
#include <windows.h>
#include "core/main_window_win.h"
#include "core/error_report.h"
#include "core/modal_boxes_win.h"
#include "core/sjis.h"
#include "core/test_log.h"
#include "core/test_seams.h"
#include "vm/command_args.h"
#include "vm/file_commands.h"
#include "vm/script_code.h"
#include "vm/variables.h"
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- clipboard

static int CmdClipboardSetText() {
  if (FetchCommandArgs(kClipboardSetTextSlot) != 0) return -1;
  if (!ArgPresent(0) || !ArgPresent(1)) return 0;
  const char* text = ArgText(1);
  size_t len = strlen(text);
  // SetClipboardData needs a movable block. Zero-filling len + 1 bytes supplies the terminator,
  // because the copy below moves only len bytes.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, len + 1);
  if (!block) {
    ReportError(100010, 1);
    return -1;
  }
  if (char* p = (char*)GlobalLock(block)) {
    memcpy(p, text, len);
    GlobalUnlock(block);
  }
  // The main window owns the clipboard while the text is on it.
  if (!OpenClipboard(HostMainWindow())) {
    GlobalFree(block);
    return 0;
  }
  // Emptying makes the window passed to OpenClipboard the owner, so it has to happen between
  // opening and setting the data.
  EmptyClipboard();
  // The clipboard owns the block only once it has taken it.
  if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
  CloseClipboard();
  return 0;
}

static int CmdClipboardGetText() {
  if (FetchCommandArgs(kClipboardGetTextSlot) != 0) return -1;
  if (!ArgPresent(0)) return 0;
  if (!OpenClipboard(HostMainWindow())) return -1;
  HANDLE data = GetClipboardData(CF_TEXT);
  const char* text = data ? (const char*)GlobalLock(data) : nullptr;
  if (!text) {
    CloseClipboard();
    return -1;
  }
  // The clipboard's block need not hold a terminator within its size.
  size_t size = GlobalSize(data), len = 0;
  while (len < size && len < 1024 && text[len]) ++len;
  // Room for the 1024 bytes scanned at most plus a terminator. The filter must run before
  // GlobalUnlock, since text points into the clipboard's own block.
  char filtered[1025];
  FilterClipboardText(text, len, filtered);
  GlobalUnlock(data);
  CloseClipboard();
  if (ArgPresent(1) && Arg(1).refElement >= 0) SetStringElement(Arg(1).refVariable, Arg(1).refElement, filtered);
  return 0;
}

// ---------------------------------------------------------------- message box and text input

namespace {
// Lives on CmdInputDialog's stack and only borrows its pointers, so it must outlast the dialog
// call.
struct InputDialogParams {
  const char* caption;
  const char* prompt;
  const char* initial;
  int64_t maxLength;
  char* result;  // 4096 bytes
};
}  // namespace

// The dialog procedure ends the dialog on IDOK alone, so a close item would do nothing.
static void RemoveCloseItem(HWND dialog) {
  if (HMENU menu = GetSystemMenu(dialog, FALSE)) DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
}

static INT_PTR CALLBACK TextInputDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    InputDialogParams* p = (InputDialogParams*)lParam;
    // Kept in the dialog's user slot because later messages such as WM_COMMAND do not carry the
    // pointer.
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)p);
    RemoveCloseItem(dialog);
    SetWindowTextA(dialog, p->caption);
    SetDlgItemTextA(dialog, 1000, p->initial);
    SetDlgItemTextA(dialog, 1001, p->prompt);
    if (p->maxLength > 0) SendDlgItemMessageA(dialog, 1000, EM_LIMITTEXT, (WPARAM)p->maxLength, 0);
    SetFocus(GetDlgItem(dialog, 1000));
    // FALSE tells the dialog manager to keep the focus set just above instead of choosing its own
    // default.
    return FALSE;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
    InputDialogParams* p = (InputDialogParams*)GetWindowLongPtrA(dialog, DWLP_USER);
    GetDlgItemTextA(dialog, 1000, p->result, 4096);
    EndDialog(dialog, 1);
    return TRUE;
  }
  return FALSE;
}

// The answer into a numeric element: integers take the code, floating-point
// elements the code as a double, strings are refused with 101140.
static void StoreAnswer(int64_t code) {
  if (!ArgPresent(11)) return;
  const ArgumentSlot& a = Arg(11);
  VariableRecord* v = a.refElement >= 0 ? FindVariable(a.refVariable) : nullptr;
  if (!v) return;
  if (v->type == kVarString) {
    ReportScriptError(101140, 1);
    return;
  }
  SetNumberElement(a.refVariable, a.refElement, code);
}

static int CmdInputDialog() {
  if (FetchCommandArgs(kInputDialogSlot) != 0) return -1;
  // Argument 20 suppresses the command altogether; otherwise argument 16 selects text input and
  // its absence a message box.
  if (ArgPresent(20)) return 0;
  const char* caption = ArgPresent(0) ? ArgText(0) : "";
  const char* message = ArgPresent(1) ? ArgText(1) : "";
  if (ArgPresent(16)) {
    // Zeroed, so the result is a valid empty string even before anything is written to it.
    char* result = (char*)calloc(1, 4096);
    if (!result) {
      ReportError(100010, 1);
      return -1;
    }
    InputDialogParams p{caption, message, ArgPresent(9) ? ArgText(9) : "", ArgPresent(17) ? ArgValue(17) : 0,
                        result};
    // Unattended, the dialog's OK keeps the initial text (cut to the limit).
    if (TestLogActive() && !g_TestSeams.realBoxes) {
      // A limit of 10 copies at most 10 bytes plus the terminator; zero, negative or oversized
      // limits fall back to 4095, which fills the 4096-byte buffer exactly.
      size_t limit = p.maxLength > 0 && p.maxLength < 4095 ? (size_t)p.maxLength : 4095;
      CopySjis(result, limit + 1, p.initial);
    }
    INT_PTR r = KzDialogBoxParam(HostInstance(), "IDD_KZI", HostMainWindow(), TextInputDialogProc, (LPARAM)&p, "dialog",
                                 caption, message, 0, false, 1);
    if (r == -1) {
      free(result);
      return -1;
    }
    StoreAnswer(1);
    if (ArgPresent(10) && Arg(10).refElement >= 0) SetStringElement(Arg(10).refVariable, Arg(10).refElement, result);
    free(result);
    return 0;
  }
  UINT type = MB_OK;
  int buttons = 0;
  // The highest id present wins: with 13 and 15 both given, buttons ends as 15 and the box shows
  // Yes, No and Cancel.
  for (int id = 13; id <= 15; ++id)
    if (ArgPresent(id)) buttons = id;
  if (buttons == 13) type = MB_OKCANCEL;
  if (buttons == 14) type = MB_YESNO;
  if (buttons == 15) type = MB_YESNOCANCEL;
  int64_t def = ArgPresent(18) ? ArgValue(18) : 0;
  if (def == 2) type |= MB_DEFBUTTON2;
  if (def == 3) type |= MB_DEFBUTTON3;
  static const UINT kIcons[] = {0, MB_ICONINFORMATION, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONHAND};
  int64_t icon = ArgPresent(19) ? ArgValue(19) : 0;
  if (icon >= 1 && icon <= 4) type |= kIcons[icon];
  int answer = KzMessageBox(HostMainWindow(), message, caption, type);
  int64_t code = answer;
  // Scripts see button positions, not Windows ids: Yes, No, Cancel become 1, 2, 3, while in the OK
  // forms Cancel is 2 and anything else 1.
  if (buttons == 14 || buttons == 15) code = answer == IDYES ? 1 : answer == IDNO ? 2 : 3;
  else code = answer == IDCANCEL ? 2 : 1;
  StoreAnswer(code);
  return 0;
}

// ---------------------------------------------------------------- registry read

static int QueryRegistryString(HKEY root, const char* subKey, const char* valueName, char* buffer, DWORD size) {
  memset(buffer, 0, size);
  HKEY key;
  // Reading needs no more than the right to query values.
  if (RegOpenKeyExA(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return -1;
  // One byte is held back for the terminator: a 1024-byte buffer offers 1023. A longer value makes
  // the query fail, and the caller then gets an empty string, not a cut one.
  DWORD got = size - 1;
  LONG r = RegQueryValueExA(key, valueName, nullptr, nullptr, (BYTE*)buffer, &got);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) {
    buffer[0] = 0;
    return -1;
  }
  // A value stored without its terminator ends at the size read.
  buffer[got < size ? got : size - 1] = 0;
  return 0;
}

static int CmdRegistryRead() {
  if (FetchCommandArgs(kRegistryReadSlot) != 0) return -1;
  if (!ArgPresent(2) || Arg(2).refElement < 0) return 0;
  static char path[4096];
  CopySjis(path, sizeof path, ArgPresent(0) ? ArgText(0) : "");
  // Must precede the root match, which expects '\' after the root name:
  // "HKEY_CURRENT_USER/Software" matches only once converted. subKey then points into path.
  SlashesToBackslashes(path);
  const char* subKey;
  int root = MatchRegistryRoot(path, &subKey);
  if (root < 0) return 0;
  // The order must agree with the indexes MatchRegistryRoot returns.
  static const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,     HKEY_LOCAL_MACHINE, HKEY_USERS,
                                HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA};
  char value[1024];
  // A null value name reads the key's default value.
  int r = QueryRegistryString(kRoots[root], subKey, ArgPresent(1) ? ArgText(1) : nullptr, value, sizeof value);
  uint32_t var = Arg(2).refVariable;
  int64_t element = Arg(2).refElement;
  VariableRecord* v = FindVariable(var);
  if (!v) return 0;
  if (r == 0) {
    if (v->type == kVarString) SetStringElement(var, element, value);
    return 0;
  }
  // A failed read still overwrites the element with an empty string or zero, whereas an unknown
  // root returned earlier and left it untouched.
  if (v->type == kVarString) SetStringElement(var, element, "");
  else if (v->type == kVarInt) SetNumberElement(var, element, 0);
  else if (v->type == kVarFloat) SetElementFromDouble(var, element, 0.0);
  else ReportScriptError(101140, 1);
  return 0;
}

void BindHostCommands() {
  CommandTable[kClipboardSetTextSlot] = CmdClipboardSetText;
  CommandTable[kClipboardGetTextSlot] = CmdClipboardGetText;
  CommandTable[kInputDialogSlot] = CmdInputDialog;
  CommandTable[kRegistryReadSlot] = CmdRegistryRead;
}
