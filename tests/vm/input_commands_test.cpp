// The input-settings and mouse commands run from scripts, with the cursor's
// platform side recorded by fakes; and the copy of a layer's image into a
// cursor image.
#include <gtest/gtest.h>
#include <string>
#include "core/key_states.h"
#include "scene/layer_image.h"
#include "tools/qxasm/asm.h"
#include "vm/input_commands.h"
#include "vm_fixture.h"

namespace {

// Holds what the cursor fakes were last asked to do. A test's script runs the command, the command
// calls the host hooks that SetUp replaced, and the test then reads this record next to
// g_CursorState, g_InputSwitches and g_Cursor. SetUp zeroes it once per test, so count adds up
// over several Run calls; layerResult is the value the layer fake hands back to the command.
struct Moves {
  int32_t x, y;
  bool haveX, haveY;
  int count;
  int64_t shape;
  ObjectNode* layer;
  int32_t hx, hy;
  int layerResult;
} g_moves;

struct InputCommandFixture : ::testing::Test {
  void SetUp() override {
    g_moves = {};
    // The fakes capture nothing and write to the global record, so they depend on no fixture
    // instance.
    g_VmHost.cursor.moveToClient = [](int32_t x, int32_t y, bool hx, bool hy) {
      g_moves.x = x;
      g_moves.y = y;
      g_moves.haveX = hx;
      g_moves.haveY = hy;
      g_moves.count++;
    };
    g_VmHost.cursor.setStandard = [](int64_t shape) { g_moves.shape = shape; };
    g_VmHost.cursor.setFromLayer = [](ObjectNode* layer, int32_t hx, int32_t hy) {
      g_moves.layer = layer;
      g_moves.hx = hx;
      g_moves.hy = hy;
      return g_moves.layerResult;
    };
    // Client area at (10, 4), 640x480, showing a 320x240 screen: each script pixel is two client
    // pixels wide and high.
    g_VmHost.presentationGeometry = [] { return PresentationGeometry{10, 4, 640, 480, 320, 240}; };
    ResetCursorState();
    g_InputSwitches = {1, 1, 0};
    g_Cursor[0] = {};
  }
  // The hooks, switches and cursor state are globals that outlive the fixture, so they are put
  // back for the tests that follow.
  void TearDown() override {
    g_VmHost.cursor = {nullptr, nullptr, nullptr};
    g_VmHost.presentationGeometry = nullptr;
    ResetCursorState();
    g_InputSwitches = {1, 1, 0};
    ResetVmFloor();
    ResetCoreFloor();
  }
  // Runs the code once from SYSTEM_START up to its exit.
  void Run(const std::string& code) {
    // A script names arguments by position in these command lines. For MOUSE, x is 5, y is 6,
    // shape is 7 and layer is 10; moving an entry changes what every script below means.
    std::string text =
        "config width=320 height=240\nvars 1100\n"
        "command 13 EXIT (restart 0 0)\n"
        "command 49 INPUT (keyboard 0 0) (joystick 0 0) (mouse 0 0)\n"
        "command 69 MOUSE (mode 0 0) (delay 0 0) (wmove 0 0) (wbutton 0 0) (wwheel 0 0) (x 0 0) (y 0 0) "
        "(shape 0 0) (hx 0 0) (hy 0 0) (layer 1 0)\n"
        "script 0 \"m.kzs\"\nlabel SYSTEM_START\n" +
        code + "exit 0\n";
    // A fatal assertion only leaves this helper, so callers wrap Run in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(StartScriptText(text));
    RunPasses(3);
  }
};

TEST_F(InputCommandFixture, InputSwitchesAndTheCursorRequest) {
  ASSERT_NO_FATAL_FAILURE(Run("cmd 49 ; 0 i : 0 ; 1 i : 1 ; 2 i : 0\n"));
  EXPECT_EQ(g_InputSwitches.keyboard, 0);
  EXPECT_EQ(g_InputSwitches.joystick, 1);
  EXPECT_EQ(g_InputSwitches.mouse, 0);
  EXPECT_EQ(g_CursorState.request, 2);  // mouse 1 -> 0 hides the cursor
  EXPECT_EQ(g_CursorState.shown, 0);
  // Cleared by hand so that a zero after the next run proves no new request was made. That run
  // also needs the mouse switch still at 0 from the first one.
  g_CursorState.request = 0;
  ASSERT_NO_FATAL_FAILURE(Run("cmd 49 ; 2 i : 0\n"));  // 0 -> 0: no request
  EXPECT_EQ(g_CursorState.request, 0);
  ASSERT_NO_FATAL_FAILURE(Run("cmd 49 ; 2 i : 1\n"));
  EXPECT_EQ(g_CursorState.request, 1);
  EXPECT_EQ(g_CursorState.shown, 1);
}

TEST_F(InputCommandFixture, CursorModesDelayAndWakeSwitches) {
  // The state before the command, then the state expected after it. Request 1 shows the cursor, 2
  // hides it and 0 leaves it as it is.
  struct Case {
    const char* code;
    uint8_t shownBefore, hiddenBefore;
    uint8_t request, shown, autoHide, hidden;
  } cases[] = {
      {"cmd 69 ; 0 i : 0\n", 1, 0, 2, 0, 0, 0},  // hidden
      {"cmd 69 ; 0 i : 0\n", 0, 0, 0, 0, 0, 0},  // already hidden: no request
      {"cmd 69 ; 0 i : 1\n", 0, 0, 1, 1, 1, 0},  // auto-hide shows it first
      {"cmd 69 ; 0 i : 1\n", 0, 1, 0, 0, 1, 1},  // hidden by the auto-hide: stays
      {"cmd 69 ; 0 i : 2\n", 0, 1, 1, 1, 0, 0},  // always shown
  };
  for (const Case& c : cases) {
    ResetCursorState();
    g_CursorState.shown = c.shownBefore;
    g_CursorState.hidden = c.hiddenBefore;
    ASSERT_NO_FATAL_FAILURE(Run(c.code));
    EXPECT_EQ(g_CursorState.request, c.request) << c.code << (int)c.shownBefore;
    EXPECT_EQ(g_CursorState.shown, c.shown) << c.code << (int)c.shownBefore;
    EXPECT_EQ(g_CursorState.autoHide, c.autoHide) << c.code;
    EXPECT_EQ(g_CursorState.hidden, c.hidden) << c.code;
  }
  // Arguments 2 to 4 land in wake[0] to wake[2]. Argument 3 is left out, so wake[1] keeps its 1.
  ASSERT_NO_FATAL_FAILURE(Run("cmd 69 ; 1 i : 700 ; 2 i : 0 ; 4 i : 0\n"));
  EXPECT_EQ(g_CursorState.delayMs, 700u);
  EXPECT_EQ(g_CursorState.wake[0], 0);
  EXPECT_EQ(g_CursorState.wake[1], 1);
  EXPECT_EQ(g_CursorState.wake[2], 0);
}

TEST_F(InputCommandFixture, CursorPlacementMapsToTheClient) {
  ASSERT_NO_FATAL_FAILURE(Run("cmd 69 ; 5 i : 100 ; 6 i : 50\n"));
  EXPECT_EQ(g_Cursor[0].x, 100);
  EXPECT_EQ(g_Cursor[0].y, 50);
  EXPECT_EQ(g_moves.x, 210);  // 10 + 100 * 640 / 320
  EXPECT_EQ(g_moves.y, 104);  // 4 + 50 * 480 / 240
  EXPECT_TRUE(g_moves.haveX && g_moves.haveY);
  ASSERT_NO_FATAL_FAILURE(Run("cmd 69 ; 6 i : 10\n"));  // y only: x stays where the cursor is
  EXPECT_FALSE(g_moves.haveX);
  EXPECT_TRUE(g_moves.haveY);
  // 4 + 10 * 480 / 240 = 24.
  EXPECT_EQ(g_moves.y, 24);
  ASSERT_NO_FATAL_FAILURE(Run("cmd 69 ; 7 i : 3\n"));
  EXPECT_EQ(g_moves.shape, 3);
  // Two placements were made; the shape command alone must not move the cursor.
  EXPECT_EQ(g_moves.count, 2);
}

TEST_F(InputCommandFixture, LayerCursorFindsTheLayer) {
  // Starts the machine first, because the new node needs W0 to hang under.
  ASSERT_NO_FATAL_FAILURE(Run("nop\n"));
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/cur", 0, 1);
  ASSERT_NE(node, nullptr);
  LayerImage* image = AttachNewLayerRecord(node);
  ASSERT_NE(image, nullptr);
  image->width = image->bufferWidth = 2;
  image->height = image->bufferHeight = 2;
  image->pixels = image->ownedBuffer = ReallocLayerPixels(nullptr, 2, 2);
  ASSERT_NE(image->pixels, nullptr);
  // Each pixel carries its own index, so out[3] shows that the last pixel arrived in its place.
  for (uint32_t k = 0; k < 4; ++k) image->pixels[k] = 0xFF000000u | k;
  uint32_t out[4] = {};
  EXPECT_TRUE(CopyLayerCursorPixels(node, 2, 2, out));
  EXPECT_EQ(out[3], 0xFF000003u);
  // A 32x32 copy would need 1024 entries and out has four, so the refusal must come before
  // anything is written.
  EXPECT_FALSE(CopyLayerCursorPixels(node, 32, 32, out));  // wrong size
  EXPECT_FALSE(CopyLayerCursorPixels(nullptr, 2, 2, out));
  // The command, run over the same trees: the hotspot keeps its low 16 bits.
  KzbinProgram p;
  std::string error;
  std::string text =
      "config width=320 height=240\nvars 1100\ncommand 13 EXIT (restart 0 0)\n"
      "command 69 MOUSE (mode 0 0) (delay 0 0) (wmove 0 0) (wbutton 0 0) (wwheel 0 0) (x 0 0) (y 0 0) "
      "(shape 0 0) (hx 0 0) (hy 0 0) (layer 1 0)\n"
      "script 0 \"m.kzs\"\nlabel SYSTEM_START\ncmd 69 ; 8 i : 0x10005 ; 10 s : \"cur\"\n"
      "cmd 69 ; 10 s : \"missing\"\nexit 0\n";
  ASSERT_TRUE(AssembleText(text, &p, &error)) << error;
  // The restart must leave the layer tree alone: the result is compared with node by pointer.
  ShutdownScriptVM();
  ResetCoreFloor();
  ServeProgram(p);
  ASSERT_EQ(StartScriptVM(), 0);
  RunPasses(1);
  // Still the first command's layer, so the missing one never reached the fake.
  EXPECT_EQ(g_moves.layer, node);
  // 0x10005 is 65541, and its low 16 bits are 5. No hy is given, and it arrives as 0.
  EXPECT_EQ(g_moves.hx, 5);
  EXPECT_EQ(g_moves.hy, 0);
  EXPECT_EQ(g_LastHandlerResult, -1);  // the missing layer ends the thread's pass
}

}  // namespace
