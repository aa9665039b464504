/*
 * Brings the engine up in one fixed order and holds the small system queries this needs.
 * StartEngine reads settings and system data first, takes the early exits, then sets up libraries,
 * packs and the folder mutex, and only then builds tables, configuration and the main window. The
 * script machine, drawing workers, sound, frame thread and GPU device come last, since they rest
 * on what was made before. It returns 0 to go on, -1 to end, and 1 when the script machine did not
 * start.
 */
#include "app/engine_main_win.h"
#include "app/engine_wiring.h"
#include "files/appended_data.h"
#include "core/directx_probe.h"
#include "core/engine_globals.h"
#include "app/engine_windows_win.h"
#include "core/error_report.h"
#include "core/file_error_text.h"
#include "core/frame_pacing.h"
#include "core/frame_state.h"
#include "app/input_sampling.h"
#include "core/modal_boxes_win.h"
#include "core/os_code.h"
#include "core/sjis.h"
#include "app/compiler_link_win.h"
#include "app/cursor_win.h"
#include "app/engine_settings_win.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "app/support_dlls_win.h"
#include "core/system_info.h"
#include "core/test_seams.h"
#include "core/user_settings.h"
#include "core/window_geometry.h"
#include "files/decoding_tables.h"
#include "files/file_locator.h"
#include "files/pack_archive.h"
#include "scene/layer_image.h"
#include "image/webp_binding.h"
#include "media/emote_library.h"
#include "media/flash_win.h"
#include "media/main_thread_call_win.h"
#include "media/movie_win.h"
#include "media/sound_channel.h"
#include "media/sound_system.h"
#include "media/theora_library.h"
#include "scene/blend_tables.h"
#include "gpu/d3d_renderer_win.h"
#include "scene/drawing_workers.h"
#include "scene/object_tree.h"
#include "scene/span_kernels.h"
#include "text/message_text.h"
#include "text/text_gdi.h"
#include "vm/engine_config.h"
#include "vm/mersenne.h"
#include "vm/script_vm.h"
#include <commctrl.h>
#include <imm.h>
#include <mmsystem.h>
#include <shlobj.h>
#include <shellapi.h>
#include <cstdlib>
#include <ctime>
#include <cstring>

// Zero means no timer period was requested; otherwise timeEndPeriod must get the same value that
// timeBeginPeriod got.
static UINT g_timerPeriod = 0;
static HMODULE g_dwmDll = nullptr;

uint8_t GetOsCode() {
  // A test switch of 0 or above stands in for the real build number; a negative one asks the
  // system.
  if (g_TestSeams.osBuild >= 0) return OsCodeForBuild((uint32_t)g_TestSeams.osBuild);
  OSVERSIONINFOA vi = {};
  vi.dwOSVersionInfoSize = sizeof vi;
  // 255 is the code for a version query that failed.
  if (!GetVersionExA(&vi)) return 255;
  return OsCodeForBuild(vi.dwBuildNumber);
}

bool IsWindowsNt() {
  OSVERSIONINFOA vi = {};
  vi.dwOSVersionInfoSize = sizeof vi;
  // Platform 2 is VER_PLATFORM_WIN32_NT.
  return GetVersionExA(&vi) && vi.dwPlatformId == 2;
}

void CopyCommandLineArgs() { CopyArgumentSlots(__argc, (const char* const*)__argv); }

void ReadSystemInfo() {
  g_OsCode = GetOsCode();
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  int processors = (int)si.dwNumberOfProcessors;
  // The count is kept in eight signed bits, so it is capped: 200 processors are stored as 127
  // instead of turning negative.
  g_ProcessorCount = (int8_t)(processors > 127 ? 127 : processors);
  // At least one worker, then at most the user's limit: 8 processors with a limit of 4 give 4
  // workers.
  int workers = processors < 1 ? 1 : processors;
  if (workers > g_UserSettings.maxDrawingWorkers) workers = g_UserSettings.maxDrawingWorkers;
  g_WorkerCount = (int8_t)workers;
  HDC dc = GetDC(nullptr);
  g_DesktopWidth = GetDeviceCaps(dc, HORZRES);
  g_DesktopHeight = GetDeviceCaps(dc, VERTRES);
  g_DesktopDepth = GetDeviceCaps(dc, BITSPIXEL);
  uint32_t refresh = (uint32_t)GetDeviceCaps(dc, VREFRESH);
  // Windows reports 0 or 1 for the hardware's default rate; these and other rates below 60 are
  // stored as -1.
  g_DesktopRefresh = refresh < 60 ? -1 : (int32_t)refresh;
  ReleaseDC(nullptr, dc);
}

void InitTimerResolution() {
  TIMECAPS tc;
  if (timeGetDevCaps(&tc, sizeof tc) == TIMERR_NOERROR) {
    g_timerPeriod = tc.wPeriodMin;
    timeBeginPeriod(g_timerPeriod);
  }
}

void EndTimerPeriod() {
  if (g_timerPeriod) timeEndPeriod(g_timerPeriod);
  g_timerPeriod = 0;
}

void ClearStartupTable() {
  // The memory save slots belong to the save-data code; nothing to clear
  // until it keeps them.
}

int CheckBinResource(HINSTANCE instance) {
  HRSRC r = FindResourceA(instance, MAKEINTRESOURCEA(148), "KZ_BIN");
  if (!r) return -1;
  DWORD size = SizeofResource(instance, r);
  // A resource of up to 4 bytes gives its size; a longer one gives -1 like a missing one, and
  // StartEngine then ends.
  return size <= 4 ? (int)size : -1;
}

void InitEngineGlobals() {
  static bool done = false;
  // Later calls return at once, so the random generators are not seeded again and the tables are
  // not rebuilt.
  if (done) return;
  done = true;
  SeedSharedMessageBuffer();
  std::srand((unsigned)time(nullptr));
  MtSeed(timeGetTime());
  BuildSignedProductTables();
  BuildBlendTables();
  if (CreateTextStreamRecord() != 0) ReportError(100010, 1);
  BuildFontList();
  g_DirectXVersion = 0;
  int32_t major = 0, minor = 0;
  char letter = ' ';
  DetectDirectXVersion(&major, &minor, &letter);
  g_DirectXVersion = major;
}

static void SetupDwmComposition() {
  // Loaded at run time because Windows before Vista has no dwmapi.dll; without the library or
  // either entry, composition stays as it is.
  if (!g_dwmDll) g_dwmDll = LoadLibraryA("dwmapi.dll");
  if (!g_dwmDll) return;
  typedef HRESULT(WINAPI * IsEnabledFn)(BOOL*);
  typedef HRESULT(WINAPI * EnableFn)(UINT);
  IsEnabledFn isEnabled = (IsEnabledFn)(void*)GetProcAddress(g_dwmDll, "DwmIsCompositionEnabled");
  EnableFn enable = (EnableFn)(void*)GetProcAddress(g_dwmDll, "DwmEnableComposition");
  if (!isEnabled || !enable) return;
  BOOL on = FALSE;
  // Composition is switched off only if it is on now; 0 is DWM_EC_DISABLECOMPOSITION.
  if (SUCCEEDED(isEnabled(&on)) && on) enable(0);
}

static bool AnySnappySwitch() {
  // Save data always stores its variable sections with Snappy.
  return true;
}

int8_t StartEngine() {
  CopyCommandLineArgs();
  ReadUserConfig();
  SetupSaveFolder();
  InitSpanKernels();
  ReadSystemInfo();
  // This test needs the code that ReadSystemInfo has just stored.
  if (IsRefusedOsCode(g_OsCode)) {
    ShowMessageF("エラー", "Windows95/NT3.5/NT4 では起動できません。");
    return -1;
  }
  BuildFileDecodingTables();
  if (ArgumentOneIs("/kzcfg")) {
    RunShellAndWait("エンジン設定.exe", "/kzcfg", false);
    return -1;
  }
  if (ArgumentOneIs("/info")) {
    g_ErrorCaption = "License Information";
    ReportError(100000, 1);
    return -1;
  }
  BindZlibDll();
  BindPngDll();
  // The result is kept and tested only after SetUpPacks, so a pack failure ends the start first.
  bool snappyLoaded = AnySnappySwitch() ? BindSnappyDll() : true;
  if (SetUpPacks() != 0) return -1;
  if (AnySnappySwitch() && !snappyLoaded) return -1;
  if (!g_AppendedDataFlag) {
    g_MutexSlots[2] = CreateMutexA(nullptr, FALSE, g_FolderMutexName);
    // CreateMutexA returns a valid handle even when the name is already taken; only GetLastError
    // tells the two cases apart, so it must be read before another system call.
    if (!g_MutexSlots[2] || GetLastError() == ERROR_ALREADY_EXISTS) {
      ActivateRunningInstance(g_InstanceName);
      ReleaseInstanceMutexes();
      return -1;
    }
    // Slot 1 is given up only once the folder mutex in slot 2 is held.
    ReleaseMutexSlot(1);
  }
  WireEngine();
  // Developer mode: the external compiler hands over the compiled files and
  // names the working folder.
  CopySjis(g_WorkingFolder, sizeof g_WorkingFolder, g_ProgramFolder);
  if (!g_ReleaseFlag && RunExternalCompiler() != 0) return -1;
  InitEngineGlobals();
  ProbeFolderWritable();
  InitCommonControls();
  if (CheckBinResource(g_Instance) < 0) {
    ShowMessageF(nullptr, "IDR miss.");
    return -1;
  }
  if (CreateEngineWindows() != 0) return -1;
  if (LoadEngineConfig() != 0) return -1;
  g_ThreadedMode = g_EngineConfig.threadedMode;
  EngineWindow* w0 = g_EngineWindows[0];
  // A configured size of 0 means the desktop's: width 0 on a 1920-pixel desktop gives 1920.
  SetWindowLogicalSize(w0, g_EngineConfig.screenWidth ? (int32_t)g_EngineConfig.screenWidth : g_DesktopWidth,
                       g_EngineConfig.screenHeight ? (int32_t)g_EngineConfig.screenHeight : g_DesktopHeight);
  w0->shown = g_EngineConfig.windowByte;
  if (g_UserSettings.compositionOff && OsAllowsComposition(g_OsCode)) SetupDwmComposition();

  g_ScreenGeometry.clientWidth = w0->width;
  g_ScreenGeometry.clientHeight = w0->height;
  // The client area keeps the configured size; a screen saver draws the
  // whole desktop.
  if (g_ScreenSaverFlag) SetWindowLogicalSize(w0, g_DesktopWidth, g_DesktopHeight);
  ComputePresentationSize(w0->width, w0->height, g_DesktopWidth, g_DesktopHeight, &g_ScreenGeometry.presentationWidth,
                          &g_ScreenGeometry.presentationHeight);
  AllocPresentationBuffer(g_ScreenGeometry.presentationWidth, g_ScreenGeometry.presentationHeight);

  InitMainWindowRecord(w0, g_EngineConfig.title);
  if (g_TestSeams.windowState >= 0) w0->state = (uint8_t)g_TestSeams.windowState;
  if (!CreateEngineWindow(w0, g_Instance, g_ShowCommand, g_InstanceName, g_EngineConfig.title) || !w0->hwnd) {
    if (!w0->hwnd) {
      ShowMessageF("エラー", "ウィンドウが生成できませんでした。");
      return -1;
    }
  }
  g_MainWindow = w0->hwnd;
  g_WindowExists[0] = 1;
  g_MainWindowCreated = 1;
  // A null context detaches the input method editor from the saver's window.
  if (g_ScreenSaverFlag) ImmAssociateContext(g_MainWindow, nullptr);
  InitTimerResolution();
  g_FullScreenDepth = g_DesktopDepth;
  CreateHelperWindow();
  RegisterFlashWindowClass(g_Instance, g_InstanceName);
  InitMainThreadCalls();
  ChooseMovieBackend();
  WireSoundTree();
  if (CreateStandingNodes() != 0) return -1;
  w0->rootLayer = FindObjectByPath(g_LayerTree, "W0", 1);
  if (LayerImage* root = LayerOf(w0->rootLayer)) root->windowRoot = 1;
  g_JoysticksPresent = InitJoysticks() > 0;
  g_Pacing.frameTime = 0;
  ReadLocalTime(g_StartTime);

  char d3dx[kPathMax * 2];
  FormatSjis(d3dx, sizeof d3dx, "%s\\d3dx9_43.dll", g_ProgramFolder);
  LocatedFile located = {};
  if (LocateFile(&located, d3dx, 0) > 0 || OsAllowsComposition(g_OsCode)) LoadEmoteLibrary();
  if (g_EmoteEnabled) {
    // With the emote library loaded, GPU drawing is forced on here, well before InitD3D at the end
    // tests the flag.
    g_GpuDrawing = 1;
    g_UserSettings.displayModeSearch = 0;
  }
  // Touch registration takes the window handle, so it has to follow the window's creation.
  if (OsHasTouch(g_OsCode)) BindTouchDll(g_MainWindow);
  BindWebpDll();
  HoldTheoraLibrary();
  if (g_GpuDrawing) DeleteFileA(".\\info.txt");
  if (!g_TestSeams.noScripts && StartScriptVM() != 0) {
    // The drawing workers, sound and frame thread have not been started at this point; the quit
    // request and the 1 set this case apart from the -1 failures.
    RequestQuit();
    return 1;
  }
  if (StartDrawingWorkers() != 0) return -1;
  if (StartSoundSystem() != 0) return -1;
  StartFrameThread();
  uint32_t now = timeGetTime();
  // One reading for all clocks, so that they start equal.
  for (uint32_t& c : g_ScriptClocks) c = now;
  ClearStartupTable();
  if (g_GpuDrawing) {
    int r = InitD3D();
    // Both results turn GPU drawing off and set the CPU scaling options. With 1 the user is told
    // and the engine runs on; with -1 the start fails.
    if (r == 1 || r == -1) {
      g_UserSettings.filterMode = 0;
      g_UserSettings.smoothScaling = 1;
      g_GpuDrawing = 0;
      if (r == 1) {
        ShowMessageF("", "GPU描画が出来ませんでした。CPU描画に移行します。");
        return 0;
      }
      // Sound and frame thread have already been started, and the threads end only on the stop
      // flag.
      SetStopFlag();
      return -1;
    }
  }
  return 0;
}
