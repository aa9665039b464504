// Our KZEmote.dll and emotedriver.dll bound the way the program binds them,
// driven by the engine's player code over a Direct3D 9 device of the test's
// own: a character animates over frames (read-back pixels change while its
// timeline runs and stop when it ends), the 129th player is refused while
// the others play on, and the library's record of calls shows the order and
// the arguments the engine passed through the real entry points.
#include <gtest/gtest.h>
#include "process_win.h"
#include <windows.h>
#include <d3d9.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "emote_model_write.h"
#include "gpu/emote_players.h"
#include "media/emote_library.h"
#include "scene/layer_image.h"
#include "report_recorder.h"
#include "test_support.h"

namespace {

constexpr int kSide = 160;

class EmoteDll : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateWindowExA(0, "STATIC", "emote", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferWidth = pp.BackBufferHeight = kSide;
    pp.hDeviceWindow = window_;
    ASSERT_TRUE(SUCCEEDED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                             D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &pp,
                                             &device_)));
    ASSERT_TRUE(SUCCEEDED(device_->CreateOffscreenPlainSurface(kSide, kSide, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                                &readback_, nullptr)));
    ASSERT_TRUE(UseEmoteLibraries());
    ASSERT_EQ(LoadEmoteLibrary(), 0);
    ASSERT_EQ(g_EmoteEnabled, 1) << "KZEmote.dll and emotedriver.dll beside the test";
  }
  void TearDown() override {
    ReleaseAllEmotePlayers();
    for (LayerImage* r : images_) std::free(r);
    images_.clear();
    FreeEmoteLibrary();
    if (readback_) readback_->Release();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    if (window_) DestroyWindow(window_);
    SetEnvironmentVariableA("QX_EMOTE_RECORD", nullptr);
  }
  LayerImage* NewImage() {
    LayerImage* r = (LayerImage*)std::calloc(1, sizeof(LayerImage));
    r->refCount = 1;
    images_.push_back(r);
    return r;
  }
  // What the image loader does after a player is made: scale 0, start.
  LayerImage* Character(const std::vector<uint8_t>& data) {
    LayerImage* r = NewImage();
    if (CreateEmotePlayer(r, data.data(), (uint32_t)data.size()) != 0) return nullptr;
    BoundEmoteEntry<EmotePlayerFloatPadFn>(222)(r->emotePlayer, 0.0f, 0, 0);
    BoundEmoteEntry<EmotePlayerFn>(205)(r->emotePlayer);
    return r;
  }
  // One frame: cleared to grey, each player drawn at scale 1, read back.
  std::vector<uint32_t> Frame(const std::vector<LayerImage*>& players) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
    device_->BeginScene();
    for (LayerImage* r : players) {
      BoundEmoteEntry<EmotePlayerFloatPadFn>(222)(r->emotePlayer, 1.0f, 0, 0);
      BoundEmoteEntry<EmotePlayerFn>(256)(r->emotePlayer);
    }
    device_->EndScene();
    std::vector<uint32_t> pixels(kSide * kSide);
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device_->GetRenderTarget(0, &target))) return {};
    HRESULT hr = device_->GetRenderTargetData(target, readback_);
    target->Release();
    D3DLOCKED_RECT locked;
    if (FAILED(hr) || FAILED(readback_->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return {};
    for (int y = 0; y < kSide; ++y)
      std::memcpy(&pixels[y * kSide], (const uint8_t*)locked.pBits + y * locked.Pitch, kSide * 4);
    readback_->UnlockRect();
    return pixels;
  }
  static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[y * kSide + x] & 0xFFFFFF; }

  HWND window_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  IDirect3DSurface9* readback_ = nullptr;
  std::vector<LayerImage*> images_;
  ReportRecorder reports_{ReportRecorder::kBoxesOnly};
};

TEST_F(EmoteDll, ACharacterAnimatesWhileItsTimelineRunsAndThenStands) {
  ASSERT_EQ(InitEmoteDriver((void* const*)&device_), 0);
  LayerImage* chara = Character(qxem::WriteModelBytes(qxem::SampleCharacter(24)));
  ASSERT_NE(chara, nullptr);
  // The character's origin is the middle of the target; the face's inside
  // keeps its colour (the three values at 0.5 draw it as it is).
  const int cx = kSide / 2, cy = kSide / 2;
  const int eyeX = cx - 24 + 7, eyeY = cy - 20 + 6;
  std::vector<uint32_t> first = Frame({chara});
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(At(first, cx, cy), 0xF0C8A0u);
  EXPECT_EQ(At(first, eyeX, eyeY), 0x203060u);
  EXPECT_EQ(At(first, 2, 2), 0x808080u);  // outside the character
  // 24 frames of timeline at 50 ms (3 frames) per feed: busy for 8 feeds.
  // Each feed passes the time the previous one stored.
  FeedEmotePlayersElapsed(50);
  std::vector<std::vector<uint32_t>> frames = {first};
  int busyFrames = 0;
  for (int i = 0; i < 12; ++i) {
    bool busy = CheckEmotePlayersActive() == 1;
    busyFrames += busy;
    FeedEmotePlayersElapsed(50);
    frames.push_back(Frame({chara}));
    if (busy) {
      EXPECT_NE(frames[frames.size() - 1], frames[frames.size() - 2]) << "frame " << i;
    }
  }
  EXPECT_EQ(busyFrames, 8);
  EXPECT_EQ(CheckEmotePlayersActive(), 0);
  // Halfway (frame 12) the eyes are closed.
  EXPECT_EQ(At(frames[4], eyeX, eyeY), 0xF0C8A0u);
  // Ended: the last frames are alike and show the start pose again.
  EXPECT_EQ(frames[11], frames[12]);
  EXPECT_EQ(frames[12], first);
  EXPECT_TRUE(reports_.BoxTexts().empty());
}

TEST_F(EmoteDll, The129thPlayerIsRefusedWhileTheOthersPlayOn) {
  ASSERT_EQ(InitEmoteDriver((void* const*)&device_), 0);
  const std::vector<uint8_t> data = qxem::WriteModelBytes(qxem::SampleCharacter(600));
  std::vector<LayerImage*> players;
  for (int i = 0; i < kEmotePlayerSlots; ++i) {
    players.push_back(Character(data));
    ASSERT_NE(players.back(), nullptr) << i;
  }
  EXPECT_EQ(Character(data), nullptr);
  EXPECT_EQ(reports_.BoxTexts(), std::vector<std::string>{"EmotePlayer最大読込数をオーバーしました."});
  EXPECT_EQ(images_.back()->emotePlayer, 0u);
  EXPECT_EQ(CheckEmotePlayersActive(), 1);
  std::vector<uint32_t> before = Frame({players[0], players[127]});
  FeedEmotePlayersElapsed(100);
  FeedEmotePlayersElapsed(100);
  EXPECT_NE(Frame({players[0], players[127]}), before);
  // A layer let go makes room for the next.
  ReleaseEmotePlayer(players[3]);
  EXPECT_NE(Character(data), nullptr);
}

TEST_F(EmoteDll, TheLibraryRecordsTheEngineCallsInOrderWithTheirArguments) {
  TempDir dir;
  const std::string record = dir.Join("emote-calls.txt");
  SetEnvironmentVariableA("QX_EMOTE_RECORD", record.c_str());
  ASSERT_EQ(InitEmoteDriver((void* const*)&device_), 0);
  const std::vector<uint8_t> data = qxem::WriteModelBytes(qxem::SampleCharacter(6));
  LayerImage* chara = Character(data);
  ASSERT_NE(chara, nullptr);
  EXPECT_EQ(CheckEmotePlayersActive(), 1);
  FeedEmotePlayersElapsed(25);
  FeedEmotePlayersElapsed(200);  // hands over 25 ms: 1.5 frames
  FeedEmotePlayersElapsed(20000);  // 200 ms: 12 frames, the timeline ends
  EXPECT_EQ(CheckEmotePlayersActive(), 0);
  EXPECT_EQ(CreateEmotePlayer(NewImage(), "no", 2), 1);  // not our data
  ReleaseAllEmotePlayers();
  std::ifstream in(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string size = std::to_string(data.size());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "2 device", "110 1 0",
                       "119 1 " + size, "214 1 0.5", "218 1 0.5", "216 1 0.5", "222 1 0 0 0", "205 1",
                       "255 1",
                       "254 1 1.5",
                       "254 1 12",
                       "255 1", "246 1 \"\"",
                       "119 1 2",
                       "202 1", "102 1",
                   }));
  EXPECT_EQ(reports_.BoxTexts(), std::vector<std::string>{"EmotePlayer読み込みに失敗しました."});
}

}  // namespace
