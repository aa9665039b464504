// What the engine needs of the platform under Wine on the virtual display:
// windows and messages, a Direct3D 9 device, DirectSound, code page 932,
// and the unattended-run switch for modal boxes.
#include <gtest/gtest.h>
#include <windows.h>
#include <mmsystem.h>
#include <d3d9.h>
#include <dsound.h>
#include <cstdlib>
#include "core/error_report.h"
#include "core/modal_boxes_win.h"
#include "core/test_log.h"
#include "test_support.h"

// Each test creates the platform object it needs, checks it and lets it go again, so a failure
// points at one missing capability. The window tests share CreateSmokeWindow and SmokeProc, which
// stores the payload of one private message in this variable for the message loop to see. The last
// test swaps the host's presenters and must restore them before it can fail out.
static UINT g_seenUserMessage = 0;

static LRESULT CALLBACK SmokeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP + 7) g_seenUserMessage = (UINT)w;
  return DefWindowProcA(h, m, w, l);
}

// A second call registers the same class again, which fails; the result is ignored because
// CreateWindowA then finds the class from the first call.
static HWND CreateSmokeWindow() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = SmokeProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "QxSmokeWindow";
  RegisterClassA(&wc);
  return CreateWindowA("QxSmokeWindow", "smoke", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                       wc.hInstance, nullptr);
}

TEST(PlatformSmoke, WindowReceivesMessages) {
  HWND h = CreateSmokeWindow();
  ASSERT_NE(nullptr, h);
  ShowWindow(h, SW_SHOW);
  // Posted, not sent: the message waits in the queue until the loop below dispatches it. The
  // payload must not be 0, since 0 means that nothing has arrived.
  PostMessageA(h, WM_APP + 7, 42, 0);
  MSG msg;
  DWORD until = GetTickCount() + 2000;
  // The two-second limit turns a lost message into a failed check instead of a hang.
  while (g_seenUserMessage == 0 && GetTickCount() < until) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(1);
  }
  EXPECT_EQ(42u, g_seenUserMessage);
  DestroyWindow(h);
}

TEST(PlatformSmoke, Direct3D9DeviceOnAWindow) {
  HWND h = CreateSmokeWindow();
  ASSERT_NE(nullptr, h);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(nullptr, d3d);
  D3DPRESENT_PARAMETERS pp = {};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  // In windowed mode an unknown format takes that of the desktop, and the back-buffer size left at
  // zero takes the window's client area.
  pp.BackBufferFormat = D3DFMT_UNKNOWN;
  pp.hDeviceWindow = h;
  IDirect3DDevice9* dev = nullptr;
  HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, h,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &pp, &dev);
  // EXPECT rather than ASSERT, so the releases below still run when no device was made.
  EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  if (dev) dev->Release();
  d3d->Release();
  DestroyWindow(h);
}

TEST(PlatformSmoke, DirectSoundDefaultDevice) {
  IDirectSound* ds = nullptr;
  // A null device GUID selects the default playback device.
  HRESULT hr = DirectSoundCreate(nullptr, &ds, nullptr);
  EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  if (ds) ds->Release();
}

TEST(PlatformSmoke, CodePage932) {
  EXPECT_EQ(932u, GetACP());
  // "では起動できません。" as compiled into this program.
  const char* text = "では起動できません。";
  wchar_t wide[32] = {};
  // MB_ERR_INVALID_CHARS makes the call return 0 for bytes that are not valid in 932 instead of
  // replacing them. The length -1 includes the terminator: 10 characters and the NUL make 11.
  int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, -1, wide, 32);
  const wchar_t expected[] = {0x3067, 0x306F, 0x8D77, 0x52D5, 0x3067, 0x304D, 0x307E, 0x305B, 0x3093, 0x3002, 0};
  ASSERT_EQ(11, n);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(expected[i], wide[i]) << i;
}

TEST(PlatformSmoke, TestLogSwitchRecordsBoxesInsteadOfShowingThem) {
  TempDir dir;
  std::string log = dir.Join("boxes.txt");
  SetEnvironmentVariableA("KZ_TEST_LOG", log.c_str());
  // The C runtime keeps its own copy of the environment, which SetEnvironmentVariableA does not
  // update, so both are set for readers through getenv and through the Win32 call.
  _putenv_s("KZ_TEST_LOG", log.c_str());
  TestLogReset();
  ErrorDialogPresenter oldDialog = g_CoreHost.errorDialog;
  MessageBoxPresenter oldBox = g_CoreHost.messageBox;
  g_CoreHost.errorDialog = PresentErrorDialog;
  g_CoreHost.messageBox = PresentMessageBox;
  // The default button's answer comes back without a click.
  EXPECT_EQ(IDOK, KzMessageBox(nullptr, "ソ表\nok", "エラー", MB_OK));
  // MB_DEFBUTTON2 makes the second button, No, the default, so the unattended answer is IDNO.
  EXPECT_EQ(IDNO, KzMessageBox(nullptr, "q", nullptr, MB_YESNO | MB_DEFBUTTON2));
  EXPECT_EQ(IDOK, ShowMessageF("", "ＣＧサイズが大きすぎます。X=%d, Y=%d", 9000, 20));
  // Later tests of this executable report errors without the switch: real
  // presenters left behind would open boxes nobody clicks.
  g_CoreHost.errorDialog = oldDialog;
  g_CoreHost.messageBox = oldBox;
  _putenv_s("KZ_TEST_LOG", "");
  SetEnvironmentVariableA("KZ_TEST_LOG", nullptr);
  TestLogReset();

  // The records are read only after the presenters and the variable are restored, so the ASSERT
  // below cannot leave them changed. The file lasts until dir goes out of scope.
  auto recs = ReadTestLog(log);
  ASSERT_EQ(3u, recs.size());
  EXPECT_EQ("msgbox", recs[0].kind);
  EXPECT_EQ("エラー", recs[0].caption);
  EXPECT_EQ("ソ表\nok", recs[0].text);
  // The helper that turns records into readable UTF-8 for messages.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(u8"エラー")), SjisToUtf8(recs[0].caption));
  EXPECT_TRUE(recs[1].captionNull);
  EXPECT_EQ("", recs[2].caption);
  EXPECT_EQ("ＣＧサイズが大きすぎます。X=9000, Y=20", recs[2].text);
}
