// The engine fixture of the unit tests. Between tests the engine is put
// back one floor at a time, each floor's reset a single call that knows
// that floor's state (a test calls the ones of the floors it uses, in any
// order: no reset reaches into another floor). A script is started from
// the fixture assembler's text and run frame by frame to its end. The
// layer builders are in layer_builders.h (scene floor alone).
//
// Frames run with input fed through the key machine as the frame's input
// poll feeds it, and a window's picture is composed as the frame step draws
// it.
//
// Each floor's part is its own source file (engine_fixture_<floor>.cpp, the
// input poll in engine_fixture_input.cpp on the ground, the composing in
// engine_fixture_compose.cpp on the scene floor, the frames in
// engine_fixture_frames.cpp on the vm floor), so a test program links only
// the floors it calls.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// core: the stop flag, the last report code and the error dialog's
// once-only state and caption, as a fresh run has them.
void ResetCoreFloor();
// scene: the object trees gone with every record in them.
void ResetSceneFloor();
// vm: the script machine shut down (its threads, variables and loaded
// program freed).
void ResetVmFloor();

// Assembles text with the fixture assembler and starts the script machine
// on it over fresh standing trees, the core floor reset first. A text that
// does not assemble or a machine that does not start fails the test
// (fatally: call through ASSERT_NO_FATAL_FAILURE).
void StartScriptText(const std::string& text);
// Runs passes until the script ends (the stop flag) or limit passes have
// run; with newFrames every pass is a frame of its own (the frame counter
// steps). A script still running at the limit fails the test.
void RunScriptToEnd(int limit = 20, bool newFrames = false);

// One frame's input as the platform's sampling leaves it for the poll:
// the keys of the key table down in this sample (1 the left button, 2 the
// right, 4 the middle, 13 Enter, 'A'...; every other key is up), window
// 0's cursor in logical coordinates (outside: beyond the picture, where no
// new button press counts), the wheel's turn and the mouse-moved latch.
struct FrameInput {
  std::vector<int> keysDown;
  int32_t cursorX = 0, cursorY = 0;
  bool cursorOutside = false;
  int16_t wheel = 0;
  uint8_t moved = 0;
};
// core: window 0 active, the sample's raw key states set, then the mouse
// keys and (with the keyboard switch on) the keyboard keys polled, as the
// frame's input poll runs the key machine.
void PollFrameInput(const FrameInput& input);

// vm: runs frames until the stop flag or `frames` frames, and returns how
// many ran. Each frame steps the frame counter and, when given, the test's
// clock by stepMs; polls input(frame) when given; then runs the script
// passes as the frame step does (again while a pass asks for a run-now).
int RunFrames(int frames, const std::function<FrameInput(int frame)>& input = nullptr, uint32_t* clock = nullptr,
              uint32_t stepMs = 16);

// scene: how ComposeWindow treats the frame's dirty marks.
enum ComposeMarks : unsigned {
  kComposeMarked = 0,     // draw what the frame marked
  kComposeWhole = 1,      // the whole picture marked first (as a paint of it)
  kComposeKeepMarks = 2,  // the marks stay for the rest of the frame
};
// Composes window `window` (the root W<window>) as the frame step draws it:
// the dirty pass takes the pending changes into the marks, the CPU
// compositor draws into the root's pixels, and the marks are reset (unless
// kComposeKeepMarks). Returns the compositor's result, or -1 when the window
// has no root with pixels.
int ComposeWindow(int window = 0, unsigned marks = kComposeMarked);
