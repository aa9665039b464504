// The system functions that need Win32: the current directory, registry
// deletes, free disk space, the administrator test, the main window, the
// Windows folder, the save and folder dialogs, the edit box and the text
// dialog. Failures of these calls are not reported.
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include "core/main_window_win.h"
#include "core/modal_boxes_win.h"
#include "core/sjis.h"
#include "core/startup_state.h"
#include "core/test_log.h"
#include "core/test_seams.h"
#include "vm/file_commands.h"
#include "vm/system_function.h"
#include <cstring>

// True while the test log is active and the test seams don't ask for real boxes. The callers then
// record or imitate the action instead of waiting for a user.
static bool Unattended() { return TestLogActive() && !g_TestSeams.realBoxes; }

// 32
static int FnSetCurrentDirectory(SystemFunctionCall* c) {
  SlashesToBackslashes(c->a);
  SetCurrentDirectoryA(c->a);
  return 0;
}

// 33: in HKEY_CURRENT_USER, the value B of key A, then the key A itself.
static int FnDeleteUserKey(SystemFunctionCall* c) {
  SlashesToBackslashes(c->a);
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, c->a, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
  LONG r = RegDeleteValueA(key, c->b);
  RegCloseKey(key);
  // The key goes only if the value went: when B doesn't exist or can't be deleted, A is kept.
  if (r != ERROR_SUCCESS) return 0;
  // RegDeleteKeyA refuses a key that still has subkeys; A then stays, but without its value B.
  RegDeleteKeyA(HKEY_CURRENT_USER, c->a);
  return 0;
}

// 36: in HKEY_LOCAL_MACHINE, the value B of key A.
static int FnDeleteMachineValue(SystemFunctionCall* c) {
  SlashesToBackslashes(c->a);
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, c->a, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
  RegDeleteValueA(key, c->b);
  RegCloseKey(key);
  return 0;
}

// 37: in HKEY_LOCAL_MACHINE, the key A.
static int FnDeleteMachineKey(SystemFunctionCall* c) {
  SlashesToBackslashes(c->a);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, c->a);
  return 0;
}

// 34: bytes free to the caller on the drive of A.
static int FnFreeDiskSpace(SystemFunctionCall* c) {
  SlashesToBackslashes(c->a);
  // Cuts the path down to its drive root: "C:\game\data" becomes "C:\". A text shorter than three
  // bytes already ends earlier and isn't changed.
  c->a[3] = 0;
  ULARGE_INTEGER avail;
  // The first output counts the bytes this user may still take, which a disk quota can make
  // smaller than the drive's free total. A failed call stores 0.
  int64_t result = GetDiskFreeSpaceExA(c->a, &avail, nullptr, nullptr) ? (int64_t)avail.QuadPart : 0;
  StoreCallNumber(c, result);
  return 0;
}

// 38
static int FnIsAdministrator(SystemFunctionCall* c) {
  // Codes 20 to 39 answer 1 without asking the shell. Code 40 looks the shell function up by
  // ordinal, the other codes by name.
  if (g_OsCode >= 20 && g_OsCode <= 39) {
    StoreCallNumber(c, 1);
    return 0;
  }
  int64_t result = 0;
  // The function is looked up at run time, so a shell32 without it gives the result 0 instead of
  // keeping the program from loading. The library is released only after the call, because the
  // pointer leads into it.
  if (HMODULE shell = LoadLibraryA("shell32.dll")) {
    typedef BOOL(WINAPI * IsAdminFn)();
    FARPROC p = g_OsCode == 40 ? GetProcAddress(shell, MAKEINTRESOURCEA(680)) : GetProcAddress(shell, "IsUserAnAdmin");
    if (p) result = ((IsAdminFn)(void*)p)() ? 1 : 0;
    FreeLibrary(shell);
  }
  StoreCallNumber(c, result);
  return 0;
}

static int FnHideWindow(SystemFunctionCall*) {
  if (HWND main = HostMainWindow()) ShowWindow(main, SW_HIDE);
  return 0;
}

static int FnShowWindow(SystemFunctionCall*) {
  if (HWND main = HostMainWindow()) ShowWindow(main, SW_SHOW);
  return 0;
}

// 120: a web page in the browser; unattended it is only recorded.
static int FnOpenBrowser(SystemFunctionCall* c) {
  if (Unattended()) {
    TestLogAppend("shell", "IExplore", c->a, 0, false);
    return 0;
  }
  ShellExecuteA(nullptr, "Open", "IExplore", c->a, nullptr, SW_SHOWNORMAL);
  return 0;
}

// 21031
static int FnWindowsFolder(SystemFunctionCall* c) {
  char path[MAX_PATH + 1] = "";
  // The return value is the length copied, 0 on failure, or the size needed when the buffer is too
  // small. The last two cases both end as an empty text.
  UINT n = GetWindowsDirectoryA(path, MAX_PATH);
  if (n == 0 || n > MAX_PATH) path[0] = 0;
  StoreCallText(c, path);
  return 0;
}

// 25, 26: the save dialog; unattended it is recorded and cancelled.
static int SaveDialog(SystemFunctionCall* c, const char* filter) {
  static const char kTitle[] = "保存する場所を指定してください。";
  // Nothing is stored on this path, so the receiving element keeps its old text, just as when the
  // user cancels the real dialog.
  if (Unattended()) {
    TestLogAppend("dialog", kTitle, c->a, 0, false);
    return 0;
  }
  // One buffer serves both ways: it brings in A as the suggested name and takes the chosen path
  // back. A longer A is cut to fit.
  char file[521];
  CopySjis(file, sizeof file, c->a);
  OPENFILENAMEA ofn;
  memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;  // the size without the Windows 2000 fields
  ofn.hwndOwner = HostMainWindow();
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = kTitle;
  ofn.Flags = 0x180E;
  if (GetSaveFileNameA(&ofn)) StoreCallText(c, file);
  return 0;
}
// A filter is a list of label and pattern pairs, each ended by a zero byte, with one more zero
// after the last. The literal's own terminator supplies that final zero.
static int FnSaveBmp(SystemFunctionCall* c) { return SaveDialog(c, "BMP File(*.bmp)\0*.bmp\0"); }
static int FnSavePng(SystemFunctionCall* c) { return SaveDialog(c, "PNG File(*.png)\0*.png\0"); }

// 21000: the folder browser; unattended it is recorded and cancelled.
static char g_browseSelection[kSystemTextMax + 1];
// The shell calls this while the folder browser is open. Once the window is initialised, TRUE says
// that the selection is given as a path string and not as an item list. FnBrowseFolder must fill
// g_browseSelection before it opens the browser.
static int CALLBACK BrowseFolderCallback(HWND window, UINT msg, LPARAM, LPARAM) {
  if (msg == BFFM_INITIALIZED) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, (LPARAM)g_browseSelection);
  return 0;
}

// A is the folder selected at first and B the text above the tree. Unlike the save dialog, a
// cancelled browser overwrites the receiving element with an empty text.
static int FnBrowseFolder(SystemFunctionCall* c) {
  SlashesToBackslashes(c->a);
  if (Unattended()) {
    TestLogAppend("dialog", "browse", c->b, 0, false);
    StoreCallText(c, "");
    return 0;
  }
  char result[MAX_PATH + 1] = "";
  IMalloc* allocator = nullptr;
  // Item lists handed out by the shell have to be freed with the shell's own allocator, so it is
  // fetched before anything else. Without it no browser opens and the result is empty.
  if (SHGetMalloc(&allocator) == S_OK && allocator) {
    char* name = (char*)allocator->Alloc(521);
    LPITEMIDLIST root = nullptr;
    if (name && SHGetSpecialFolderLocation(HostMainWindow(), CSIDL_DESKTOP, &root) == S_OK) {
      CopySjis(g_browseSelection, sizeof g_browseSelection, c->a);
      BROWSEINFOA bi;
      memset(&bi, 0, sizeof bi);
      bi.hwndOwner = HostMainWindow();
      bi.pidlRoot = root;
      bi.pszDisplayName = name;
      bi.lpszTitle = c->b;
      bi.lpfn = BrowseFolderCallback;
      if (LPITEMIDLIST chosen = SHBrowseForFolderA(&bi)) {
        // An item that is no file system folder has no path and gives an empty text.
        if (!SHGetPathFromIDListA(chosen, result)) result[0] = 0;
        allocator->Free(chosen);
      }
      allocator->Free(root);
    }
    if (name) allocator->Free(name);
    allocator->Release();
  }
  StoreCallText(c, result);
  return 0;
}

// ---------------------------------------------------------------- edit box

static HWND g_editBox = nullptr;

// A is the first text; n2 to n5 are x, y, width and height inside the main window. For a child
// window the menu argument is the control's id, here 2. The handle stays in g_editBox for the
// functions below, which skip their message while it is null.
static int FnCreateEditBox(SystemFunctionCall* c) {
  g_editBox = CreateWindowExA(WS_EX_STATICEDGE, "EDIT", c->a, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, (int)c->n2,
                              (int)c->n3, (int)c->n4, (int)c->n5, HostMainWindow(), (HMENU)2, HostInstance(), nullptr);
  if (!g_editBox) return 0;
  HFONT font = CreateFontA(14, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, nullptr);
  SendMessageA(g_editBox, WM_SETFONT, (WPARAM)font, TRUE);
  // This limits what the user can type, not what FnSetEditText puts in. FnGetEditText reads at
  // most 260 bytes either way.
  SendMessageA(g_editBox, EM_LIMITTEXT, 256, 0);
  return 0;
}

static int FnCloseEditBox(SystemFunctionCall*) {
  if (g_editBox) SendMessageA(g_editBox, WM_CLOSE, 0, 0);
  return 0;
}

static int FnSetEditText(SystemFunctionCall* c) {
  if (g_editBox) SetWindowTextA(g_editBox, c->a);
  return 0;
}

static int FnGetEditText(SystemFunctionCall* c) {
  char text[261] = "";
  if (g_editBox) GetWindowTextA(g_editBox, text, sizeof text);
  StoreCallText(c, text);
  return 0;
}

static int FnFocusEditBox(SystemFunctionCall*) {
  if (g_editBox) SendMessageA(g_editBox, WM_SETFOCUS, 0, 0);
  return 0;
}

static int FnUnfocusEditBox(SystemFunctionCall*) {
  if (g_editBox) SendMessageA(g_editBox, WM_KILLFOCUS, 0, 0);
  return 0;
}

// ---------------------------------------------------------------- text dialog

namespace {
// Lives on the stack of FnTextDialog, which is enough because the dialog is modal. The flag
// becomes 1 on OK and 0 on Cancel.
struct TextDialogState {
  const char* initial;
  int flag;
};
}  // namespace

static INT_PTR CALLBACK SystemInputDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    TextDialogState* s = (TextDialogState*)lParam;
    // Later messages don't carry the pointer, so WM_COMMAND reads it back from this window slot.
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)s);
    // Without the Close item the caption's close button is disabled. Escape still arrives as
    // IDCANCEL.
    if (HMENU menu = GetSystemMenu(dialog, FALSE)) DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
    SetDlgItemTextA(dialog, 1057, s->initial);
    SendDlgItemMessageA(dialog, 1057, EM_LIMITTEXT, 256, 0);
    SetFocus(GetDlgItem(dialog, 1057));
    // FALSE keeps the focus set above; TRUE would let the dialog manager give it to its default
    // control.
    return FALSE;
  }
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    TextDialogState* s = (TextDialogState*)GetWindowLongPtrA(dialog, DWLP_USER);
    if (LOWORD(wParam) == IDOK) {
      s->flag = 1;
      GetDlgItemTextA(dialog, 1057, g_TextDialogResult, 4096);
    } else {
      // g_TextDialogResult isn't written here, so after Cancel function 10205 still returns the
      // text of the last OK.
      s->flag = 0;
    }
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

// 10201: unattended, OK with the initial text.
static int FnTextDialog(SystemFunctionCall* c) {
  TextDialogState s{c->a, 0};
  INT_PTR r = KzDialogBoxParam(HostInstance(), "IDD_KZC", HostMainWindow(), SystemInputDialogProc, (LPARAM)&s, "dialog",
                               "編集", c->a, 0, false, IDOK);
  // Leaves before a result is stored: the receiving element keeps its value and the command
  // returns -1.
  if (r == -1) return -1;
  if (Unattended()) {
    s.flag = 1;
    CopySjis(g_TextDialogResult, sizeof g_TextDialogResult, c->a);
  }
  StoreCallNumber(c, s.flag);
  return 0;
}

// FindSystemFunction searches this table after the platform-free one, so a number present in both
// would run the other table's function. The extern declaration in the header is what makes these
// const objects visible to other sources.
const SystemFunctionEntry kHostSystemFunctions[] = {
    {25, FnSaveBmp},          {26, FnSavePng},           {32, FnSetCurrentDirectory}, {33, FnDeleteUserKey},
    {34, FnFreeDiskSpace},    {36, FnDeleteMachineValue}, {37, FnDeleteMachineKey},   {38, FnIsAdministrator},
    {100, FnHideWindow},      {110, FnShowWindow},       {120, FnOpenBrowser},       {10102, FnCreateEditBox},    {10103, FnCloseEditBox},
    {10104, FnSetEditText},   {10105, FnGetEditText},    {10201, FnTextDialog},       {20005, FnFocusEditBox},
    {20006, FnUnfocusEditBox}, {21000, FnBrowseFolder},  {21031, FnWindowsFolder},
};
const int kHostSystemFunctionCount = sizeof kHostSystemFunctions / sizeof kHostSystemFunctions[0];
