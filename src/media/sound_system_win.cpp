// The sound thread: it creates DirectSound, then runs one pass every 3 ms
// (commands pending) or 20 ms while a channel is live, or as soon as a
// command is posted (with nothing live it sleeps until then: an idle game
// costs it nothing), under the engine lock (sound_pass.h: focus
// pause, the command ring, fades, play positions and refills, whose decoding
// leaves the lock). Start-up waits for it
// with a watchdog on DirectSound creation and starts the keep-alive
// channel "ROOT"; shutdown waits for its status byte.
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>
#include <process.h>
#include <cstdlib>
#include "core/engine_globals.h"
#include "core/engine_lock.h"
#include "core/main_window_win.h"
#include "media/media_host.h"
#include "core/error_report.h"
#include "core/startup_state.h"
#include "core/test_log.h"
#include "media/sound_channel.h"
#include "media/sound_device_win.h"
#include "media/sound_pass.h"
#include "media/sound_ring.h"
#include "media/sound_stream.h"
#include "media/sound_system.h"
#include "scene/object_tree.h"
#include "vm/engine_config.h"

// 1 once DirectSoundCreate has returned, whatever its result.
static std::atomic<uint8_t> g_DirectSoundReturned{0};
static HANDLE g_SoundThread = nullptr;
// Set by every post and by the stop: an idle thread starts its pass at once
// instead of finishing its 20 ms sleep (or its unbounded one when nothing
// plays), so a script that waits for a load and then a play waits for the
// work, not for two sleeps.
static HANDLE g_SoundWake = nullptr;

void WakeSoundThread() {
  if (g_SoundWake) SetEvent(g_SoundWake);
}
// Set by the thread as its last step under the lock: only then can it be joined.
static std::atomic<uint8_t> g_SoundThreadFinished{0};

static void SetSoundThreadStatus(uint8_t status) {
  EngineLockGuard lock;
  g_SoundThreadStatus = status;
}

// 0, the failing result of DirectSoundCreate, or -1 when the cooperative
// level is refused.
static HRESULT CreateDirectSound() {
  // Unattended runs only: KZ_TEST_SOUND_CREATE_DELAY=ms stands for a driver
  // that is slow to answer (the start-up watchdog's case), and
  // KZ_TEST_SOUND_CREATE_RESULT=n for a creation that fails with result n.
  char value[16];
  if (TestLogActive() && GetEnvironmentVariableA("KZ_TEST_SOUND_CREATE_DELAY", value, sizeof value) > 0)
    Sleep((DWORD)atoi(value));
  if (TestLogActive() && GetEnvironmentVariableA("KZ_TEST_SOUND_CREATE_RESULT", value, sizeof value) > 0)
    return (HRESULT)strtoul(value, nullptr, 0);
  IDirectSound* ds = nullptr;
  HRESULT hr = DirectSoundCreate(nullptr, &ds, nullptr);
  if (FAILED(hr) || !ds) return FAILED(hr) ? hr : E_FAIL;
  if (FAILED(ds->SetCooperativeLevel(HostMainWindow(), DSSCL_PRIORITY))) {
    ds->Release();
    return -1;
  }
  g_DirectSound = ds;
  return 0;
}

static void ShowDirectSoundFailure(HRESULT hr) {
  const char* text = nullptr;
  switch (hr) {
    case DSERR_ALLOCATED:
      text = "サウンドリソースが使用中でした。他の音楽プレーヤー等、起動、常駐しているソフトがあれば終了させてください。";
      break;
    case DSERR_NODRIVER:
      text = g_SoundMode == 2 ? "利用可能なサウンドドライバが存在しませんでした。起動にはサウンド機能が正常に動作している必要があります。"
                              : "サウンド機能が無効になっています。アプリケーション終了までサウンドは出力されません。";
      break;
    case E_OUTOFMEMORY: text = "メモリ不足です。"; break;
    case E_INVALIDARG: text = "無効なパラメータです。"; break;
    case CLASS_E_NOAGGREGATION: text = "このオブジェクトは集合体をサポートしません。"; break;
    default: break;
  }
  if (text) ShowMessageF("サウンド初期化エラー", "%s", text);
  else if (hr == -1) ReportError(110010, 0);
}

static void StopAllSounds() {
  EngineLock();
  Sleep(20);
  EngineUnlock();
  EngineLockGuard lock;
  if (g_SoundTree) ReleaseSoundTree(g_SoundTree->firstChild);
}

static void ReleaseDirectSound() {
  EngineLockGuard lock;
  g_SoundDevice = nullptr;
  if (g_SoundMode != 0 && g_DirectSound) {
    g_DirectSound->SetCooperativeLevel(HostMainWindow(), DSSCL_NORMAL);
    g_DirectSound->Release();
  }
  g_DirectSound = nullptr;
}

static void RunSoundLoop() {
  // Whether the last pass left a live channel (or no tree yet): until then
  // the passes keep the clock; without one the thread sleeps on its wake.
  bool timed = true;
  for (;;) {
    if (SoundCommandsPending()) Sleep(3);
    else if (!g_SoundWake || WaitForSingleObject(g_SoundWake, timed ? 20 : INFINITE) == WAIT_FAILED) Sleep(20);
    EngineLock();
    if (!g_SoundTree) {
      // Start-up makes the tree before the thread; a stop before it exists
      // still ends the loop.
      bool stop = g_StopFlag;
      EngineUnlock();
      if (stop) return;
      continue;
    }
    ObjectNode* first = g_SoundTree->firstChild;
    bool active = g_MediaHost.mainWindowActive && g_MediaHost.mainWindowActive();
    RunSoundFocusPause(first, active ? 1 : 0);
    RunSoundPass(first, &kSoundPassEngineLock);
    // The tree's first child, read again: the pass may have released it.
    timed = SoundChannelsLive(g_SoundTree->firstChild);
    bool stop = g_StopFlag;
    EngineUnlock();
    if (stop) return;
  }
}

static unsigned __stdcall SoundThreadMain(void*) {
  bool comReady = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (g_SoundMode != 0) {
    HRESULT hr = CreateDirectSound();
    {
      EngineLockGuard lock;
      g_DirectSoundReturned = 1;
      if (hr == 0) {
        g_SoundMode = 1;
        g_SoundDevice = &kDirectSoundDevice;
      }
    }
    if (hr != 0) {
      ShowDirectSoundFailure(hr);
      g_SoundMode = 0;
    }
  }
  SetSoundThreadStatus(0);
  RunSoundLoop();
  StopAllSounds();
  ReleaseDirectSound();
  if (comReady) CoUninitialize();
  EngineLockGuard lock;
  g_SoundThreadStatus = 1;
  g_SoundThreadFinished = 1;
  return 0;
}

void JoinSoundThread() {
  if (!g_SoundThread) return;
  // A thread given up by the start-up watchdog may never return.
  if (g_SoundThreadFinished) WaitForSingleObject(g_SoundThread, INFINITE);
  CloseHandle(g_SoundThread);
  g_SoundThread = nullptr;
  // Closed only with the thread: one the watchdog gave up on may still wait on it.
  if (g_SoundWake && g_SoundThreadFinished) {
    CloseHandle(g_SoundWake);
    g_SoundWake = nullptr;
  }
}

static void StartSoundThread() {
  g_SoundThread = (HANDLE)_beginthreadex(nullptr, 0, SoundThreadMain, nullptr, 0, nullptr);
  if (!g_SoundThread) {
    ShowMessageF(nullptr, "[エラー]\n\nSoundスレッドが作成できませんでした。");
    return;
  }
  SetThreadIdealProcessor(g_SoundThread, (DWORD)(g_ProcessorCount > 0 ? g_ProcessorCount - 1 : 0));
}

int StartSoundSystem() {
  g_SoundMode = (int8_t)g_EngineConfig.soundKeepAlive;
  if (InitSoundCommandRing() != 0) return -1;
  if (!g_SoundWake) g_SoundWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  StartSoundThread();
  DWORD t0 = timeGetTime();
  for (;;) {
    uint8_t status, returned;
    {
      EngineLockGuard lock;
      status = g_SoundThreadStatus;
      returned = g_DirectSoundReturned;
    }
    if (status == 0) break;
    if (!returned && timeGetTime() - t0 >= 3000) {
      ShowMessageF("", "DirectSoundの初期化でフリーズを検出しました。\r\n強制的に終了します。");
      SetSoundThreadStatus(1);
      return -1;
    }
    Sleep(1);
  }
  if (g_SoundMode != 0 && StartSoundKeepAlive() != 0) return -1;
  return 0;
}
