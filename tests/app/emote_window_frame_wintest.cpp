// An E-mote character in window 0 through the roof's frame step, with our
// KZEmote.dll bound as the program binds it: the window's drawing brings
// the Direct3D frame and the composition of its capture whenever the scene
// changed, though no layer is marked.
#include <gtest/gtest.h>
#include <cstdint>
#include "app/engine_main_win.h"
#include "emote_frame_fixture_win.h"
#include "scene/dirty_regions.h"

namespace {

using EmoteFrame = gpu_test::EmoteFrameFixture;

// A character that moves while nothing else in the scene changes: the
// frame step's "scene changed" alone must bring window 0 the Direct3D frame
// and the composition of its capture, with no layer marked, or the
// character would stand until something else on the screen moved.
TEST_F(EmoteFrame, AMovingCharacterIsDrawnIntoTheWindowWhenNothingElseChanged) {
  ASSERT_EQ(0, StartRenderer());
  ASSERT_NE(Chara("chara", 24), nullptr);
  LayerImage* cap = CaptureLayer();
  LayerImage frameBuffer = {};
  window.shown = 1;
  window.frameBuffer = &frameBuffer;
  LayerImage* root = LayerOf(w0);
  const int cx = kW / 2, cy = kH / 2, eyeX = cx - 24 + 7, eyeY = cy - 20 + 6;
  struct Step {
    uint32_t elapsedMs;  // the time the pacing measured before the frame
    uint32_t eye;        // the left eye's colour in the window's frame
  } steps[] = {{0, 0x203060u}, {200, 0xF0C8A0u}, {200, 0x203060u}};
  for (const Step& s : steps) {
    ResetDirtyRegions(g_LayerTree->firstChild);
    ASSERT_EQ(root->hasDirty, 0);
    FeedEmotePlayersElapsed(s.elapsedMs);  // the frame hands it to the player as it draws
    g_SceneChanged = 1;
    EXPECT_EQ(0, DrawWindow(&window));
    EXPECT_EQ(g_SceneChanged, 0);
    EXPECT_EQ(cap->pixels[(size_t)cy * kW + cx] & 0xFFFFFFu, 0xF0C8A0u) << "the capture holds the face";
    EXPECT_EQ(root->pixels[(size_t)eyeY * kW + eyeX] & 0xFFFFFFu, s.eye) << "after " << s.elapsedMs << " ms";
  }
  window.frameBuffer = nullptr;
}

}  // namespace
