#include "core/block_pool.h"
#include "app/engine_main_win.h"
#include "core/engine_globals.h"
#include "core/engine_lock.h"
#include "core/frame_gate.h"
#include "core/startup_state.h"
#include "app/support_dlls_win.h"
#include "core/test_log.h"
#include "app/window_proc_win.h"
#include "app/full_screen_win.h"
#include "app/menu_commands_win.h"
#include "files/save_data.h"
#include "gpu/emote_players.h"
#include "image/webp_binding.h"
#include "media/emote_library.h"
#include "media/flash_player.h"
#include "media/movie_player.h"
#include "media/sound_system.h"
#include "media/theora_movie.h"
#include "gpu/d3d_renderer_win.h"
#include "scene/drawing_workers.h"
#include "text/text_gdi.h"
#include <cstdio>
#include <cstring>

void WaitFrameThreadHandle();

void Shutdown() {
  // The threads end only on the stop flag: a quit that did not set it (an
  // outside WM_CLOSE, End Task) must not leave the waits below hanging.
  SetStopFlag();
  // With nothing playing the sound thread sleeps until it is woken.
  WakeSoundThread();
  for (;;) {
    EngineLock();
    uint8_t sound = g_SoundThreadStatus;
    EngineUnlock();
    if (sound != 0) break;
    Sleep(1);
  }
  JoinSoundThread();
  for (;;) {
    EngineLock();
    uint8_t frame = g_FrameThreadStatus.load();
    EngineUnlock();
    if (frame != kFrameThreadRunning) break;
    Sleep(1);
  }
  WaitFrameThreadHandle();
  StopDrawingWorkers();
  CloseMovies();
  // The players and the driver go before the device they draw with.
  if (g_EmoteEnabled) ReleaseAllEmotePlayers();
  if (g_GpuDrawing) {
    ReleaseRenderTextures();
    ReleaseD3DResources();
  }
  ShowCursor(TRUE);
  for (int set = 0; set < kMenuSetCount; ++set) DestroyMenuBar(set);
  // The desktop gets its display mode back before the program ends.
  if (g_FullScreen) SwitchDisplayMode(0);
  EndTimerPeriod();
  FreeGdiBuffers();
  FreeSupportDlls();
  if (g_EmoteEnabled) FreeEmoteLibrary();
  // A Theora movie still playing holds its decoders, image and library.
  CloseTheoraMovie();
  FreeWebpDll();
  FreeDataBlocks(-1);
  CloseFlash();
  FreeMemorySaveSlots();
  DrainBlockPool();
}

void LaunchProcess(const char* commandLine) {
  STARTUPINFOA si;
  GetStartupInfoA(&si);
  si.cb = sizeof si;
  si.wShowWindow = SW_SHOW;
  char cmd[1024];
  size_t n = std::strlen(commandLine);
  if (n >= sizeof cmd) return;
  std::memcpy(cmd, commandLine, n + 1);
  PROCESS_INFORMATION pi = {};
  if (CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
}

void RestartProgram() {
  // Quoted: a program folder with blanks must not start another program.
  char cmd[kPathMax + 3];
  std::snprintf(cmd, sizeof cmd, "\"%s\"", g_ProgramPath);
  if (TestLogActive()) {
    // Unattended runs record the command line and restart once: the new
    // process inherits the mark and only records its own restart.
    TestLogAppend("restart", "", cmd, 0, false);
    if (GetEnvironmentVariableA("KZ_TEST_RESTARTED", nullptr, 0)) return;
    SetEnvironmentVariableA("KZ_TEST_RESTARTED", "1");
  }
  LaunchProcess(cmd);
}
