// The engine fixture of the unit tests. Between tests the engine is put
// back one floor at a time, each floor's reset a single call that knows
// that floor's state (a test calls the ones of the floors it uses, in any
// order: no reset reaches into another floor). A script is started from
// the fixture assembler's text and run frame by frame to its end. The
// layer builders are in layer_builders.h (scene floor alone).
//
// Each floor's part is its own source file (engine_fixture_<floor>.cpp),
// so a test program links only the floors it calls.
#pragma once
#include <string>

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
