// Program entry of quelix.exe: one instance per program file and per
// program folder, the paths and process-wide state, then start-up, the main
// loop and the shutdown.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <cstdlib>
#include <cstring>
#include "files/appended_data.h"
#include "core/engine_globals.h"
#include "core/engine_lock.h"
#include "app/engine_main_win.h"
#include "app/engine_windows_win.h"
#include "core/modal_boxes_win.h"
#include "core/sjis.h"
#include "core/startup_state.h"
#include "core/test_seams.h"
#include "core/user_settings.h"
#include "core/frame_gate.h"
#include "app/process_counters_win.h"
#include "app/screen_saver_win.h"
#include "app/unattended_run_win.h"
#include "app/engine_wiring.h"
#include "media/sound_system.h"
#include "vm/script_test_seams.h"
#include "vm/small_commands.h"

// Slot 0 is held only during the first steps of start-up, slot 1 for the life of the program.
// ReleaseInstanceMutexes covers all three, whichever are filled.
HANDLE g_MutexSlots[3] = {};
char g_InstanceName[261] = "";
char g_FolderMutexName[261] = "";

// '\' becomes ':' outside double-byte characters (whose second byte may be
// 0x5C).
static void ReplaceBackslashes(char* s, char with) {
  // A lead byte takes its second byte with it; one at the very end stops the scan before the
  // terminator is skipped.
  for (unsigned char* p = (unsigned char*)s; *p; ++p) {
    if (IsSjisLead(*p)) {
      if (!p[1]) break;
      ++p;
    } else if (*p == '\\') {
      *p = (unsigned char)with;
    }
  }
}

// Has to scan from the front, since a final 0x5C may be the second byte of a character: a name
// ending in 0x95 0x5C does not count as ending with a backslash.
static bool EndsWithBackslash(const char* s) {
  bool last = false;
  for (const unsigned char* p = (const unsigned char*)s; *p; ++p) {
    if (IsSjisLead(*p)) {
      last = false;
      if (!p[1]) break;
      ++p;
    } else {
      last = *p == '\\';
    }
  }
  return last;
}

void InitProgramPaths() {
  char path[262] = {};
  // One byte less than the zeroed buffer is offered, so a path cut short still ends in a zero.
  GetModuleFileNameA(nullptr, path, 261);
  // Mutex names are case-sensitive while Windows paths normally are not, so lower case makes each
  // spelling of the path give the same name.
  ToLowerSjis(path);
  CopySjis(g_ProgramPath, sizeof g_ProgramPath, path);
  char drive[_MAX_DRIVE], dir[_MAX_DIR];
  _splitpath(path, drive, dir, nullptr, nullptr);
  char folder[kPathMax + 2];
  // The limit is one byte short of the buffer, leaving room for the backslash that may be appended
  // below.
  FormatSjis(folder, sizeof folder - 1, "%s%s", drive, dir);
  ToLowerSjis(folder);
  for (unsigned char* p = (unsigned char*)folder; *p; ++p) {
    if (IsSjisLead(*p)) {
      if (!p[1]) break;
      ++p;
    } else if (*p == '/') {
      *p = '\\';
    }
  }
  if (!EndsWithBackslash(folder)) std::strcat(folder, "\\");
  CopySjis(g_ProgramFolder, sizeof g_ProgramFolder, folder);
  CopySjis(g_InstanceName, sizeof g_InstanceName, g_ProgramPath);
  // A backslash has a special meaning in a mutex name. For example, c:\game\quelix.exe becomes
  // c::game:quelix.exe.
  ReplaceBackslashes(g_InstanceName, ':');
  CopySjis(g_FolderMutexName, sizeof g_FolderMutexName, g_ProgramFolder);
  ReplaceBackslashes(g_FolderMutexName, ':');
  SHGetSpecialFolderPathA(nullptr, g_AppDataFolder, 26, FALSE);
  SHGetSpecialFolderPathA(nullptr, g_PersonalFolder, 5, FALSE);
}

// Brings the window of the given class to the front, restoring it first if minimised. It does
// nothing when the other instance has no such window yet.
int ActivateRunningInstance(const char* className) {
  HWND w = FindWindowA(className, nullptr);
  if (w) {
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    SetForegroundWindow(w);
  }
  return 0;
}

// Closing the handle is what gives up the name. The slot is then emptied, so a second call does
// nothing.
void ReleaseMutexSlot(int slot) {
  if (slot < 0 || slot > 2 || !g_MutexSlots[slot]) return;
  ReleaseMutex(g_MutexSlots[slot]);
  CloseHandle(g_MutexSlots[slot]);
  g_MutexSlots[slot] = nullptr;
}

void ReleaseInstanceMutexes() {
  for (int i = 0; i < 3; ++i) ReleaseMutexSlot(i);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  g_MainThreadId = GetCurrentThreadId();
  WireDesktop();
  LoadUnattendedRun();
  // Nobody needs to own the mutex: the existence of its name is the signal. A program that starts
  // while another holds it quits at once.
  g_MutexSlots[0] = CreateMutexA(nullptr, FALSE, "quelix1");
  if (!g_MutexSlots[0]) return 0;
  // CreateMutexA returns a valid handle for an existing name too, so the last error must be read
  // before another call can change it.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(g_MutexSlots[0]);
    g_MutexSlots[0] = nullptr;
    return 0;
  }
  InitProgramPaths();
  g_MutexSlots[1] = CreateMutexA(nullptr, FALSE, g_InstanceName);
  if (!g_MutexSlots[1] || GetLastError() == ERROR_ALREADY_EXISTS) {
    ActivateRunningInstance(g_InstanceName);
    ReleaseInstanceMutexes();
    return 0;
  }
  // Given up only after slot 1 is claimed, so two starts cannot both pass the check on the program
  // file.
  ReleaseMutexSlot(0);
  g_Instance = instance;
  g_ShowCommand = show;
  SetCurrentDirectoryA(g_ProgramFolder);
  // The early exits up to here have only the mutexes to undo, as the engine lock and COM are not
  // set up yet.
  if (CheckAppendedData() < 0) {
    ReleaseInstanceMutexes();
    return 0;
  }
  if (g_ScreenSaverFlag && HandleScreenSaverArgs(__argc, __argv) != 0) {
    ReleaseInstanceMutexes();
    return 0;
  }
  InitEngineLock();
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  WPARAM exitCode = 0;
  // A start-up that went on after a fatal report (a frame buffer without
  // memory, for one) ends here after that report: the loop would only wait
  // for a window that is never shown.
  if (StartEngine() == 0 && !g_StopFlag) exitCode = RunMainLoop();
  Shutdown();
  RecordShutdown(g_FrameThreadStatus.load(), g_SoundThreadStatus, g_MainWindowCreated);
  // Balanced only when CoInitializeEx succeeded; S_FALSE, for COM already set up on this thread,
  // counts as success.
  if (SUCCEEDED(com)) CoUninitialize();
  DeleteEngineLock();
  // Must come before the restart, or the new process could find this one's names still taken and
  // quit.
  ReleaseInstanceMutexes();
  // The exit command of the scripts asks for the restart.
  if (g_RestartRequest || g_RestartAtExit) RestartProgram();
  return (int)exitCode;
}
