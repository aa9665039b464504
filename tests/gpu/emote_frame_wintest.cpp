// An E-mote character in the Direct3D frame with our KZEmote.dll bound as
// the program binds it: the capture layer shows it animating while its
// timeline runs (the renderer hands each frame's time to the player) and
// standing once it ends; the library's record shows the driver made over
// the device, the per-frame calls in their order, and the release of a
// deleted layer's player and then, at shutdown, of the others and the
// driver. Pictures of the frames are kept in the test results.
#include <gtest/gtest.h>
#include "process_win.h"
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "emote_frame_fixture_win.h"
#include "emote_model_write.h"
#include "gpu/emote_players.h"
#include "media/emote_library.h"
#include "scene/dirty_regions.h"
#include "scene/layer_delete.h"

namespace {

using EmoteFrame = gpu_test::EmoteFrameFixture;

TEST_F(EmoteFrame, TheCaptureShowsTheCharacterAnimateAndThenStand) {
  ASSERT_EQ(0, StartRenderer());
  LayerImage* chara = Chara("chara", 24);
  ASSERT_NE(chara, nullptr);
  chara->emoteOffsetX = 10000;  // 100 pixels to the right of the middle
  LayerImage* cap = CaptureLayer();
  const int cx = kW / 2 + 100, cy = kH / 2;
  const int eyeX = cx - 24 + 7, eyeY = cy - 20 + 6;
  std::vector<std::vector<uint32_t>> frames = {Frame(cap)};
  EXPECT_EQ(At(frames[0], cx, cy), 0xF0C8A0u);
  EXPECT_EQ(At(frames[0], eyeX, eyeY), 0x203060u);
  // 50 ms a frame is 3 of the character's frames: busy for 8 frames.
  int busy = 0;
  for (int i = 0; i < 11; ++i) {
    bool active = CheckEmotePlayersActive() == 1;
    busy += active;
    FeedEmotePlayersElapsed(50);  // the renderer hands it over as it draws
    frames.push_back(Frame(cap));
    if (active) {
      EXPECT_NE(frames[frames.size() - 1], frames[frames.size() - 2]) << "frame " << i;
    }
  }
  EXPECT_EQ(busy, 8);
  EXPECT_EQ(CheckEmotePlayersActive(), 0);
  EXPECT_EQ(At(frames[4], eyeX, eyeY), 0xF0C8A0u);  // eyes closed halfway
  EXPECT_EQ(frames[10], frames[11]);
  EXPECT_EQ(frames[11], frames[0]);
  EXPECT_TRUE(gpu_test::SavePng(gpu_test::ResultPath("emote_start.png"), frames[0].data(), kW, kH));
  EXPECT_TRUE(gpu_test::SavePng(gpu_test::ResultPath("emote_halfway.png"), frames[4].data(), kW, kH));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EmoteFrame, TheLibraryGetsTheFrameCallsAndTheReleasesInOrder) {
  ASSERT_EQ(0, StartRenderer());
  LayerImage* first = Chara("first", 600);
  LayerImage* second = Chara("second", 600);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first->emoteOffsetX = 2000;
  first->emoteOffsetY = -1000;
  first->scaleX = 15000;
  first->rotation[2] = 9000.0f;
  CaptureLayer();
  FeedEmotePlayersElapsed(40);
  ASSERT_EQ(0, RenderFrameD3D());
  std::vector<std::string> lines = Record();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "2 device");
  EXPECT_EQ(lines[1], "110 1 0");
  // The frame's calls for the first character, in the order it makes them.
  const std::vector<std::string> frameCalls = {"220 1 -10 -5 0 0", "222 1 1.5 0 0", "224 1 -1.5708 0 0",
                                               "254 1 2.4", "256 1"};
  auto at = std::find(lines.begin(), lines.end(), frameCalls[0]);
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(std::vector<std::string>(at, std::min(lines.end(), at + 5)), frameCalls);
  // Deleting a layer releases its player at once and redraws the scene.
  size_t before = lines.size();
  g_SceneChanged = 0;
  ObjectNode* node = FindObjectByPath(g_LayerTree, "W0/first", 0);
  ASSERT_NE(node, nullptr);
  DeleteObjectSubtree(node);
  EXPECT_EQ(g_SceneChanged, 1);
  // Shutdown: the players left, then the driver.
  ReleaseAllEmotePlayers();
  lines = Record();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()),
            (std::vector<std::string>{"202 1", "202 2", "102 1"}));
  EXPECT_EQ(second->emotePlayer, 0u);
}

}  // namespace
