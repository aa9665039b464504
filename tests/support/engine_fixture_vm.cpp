// The engine fixture's vm floor (engine_fixture.h): the script machine and
// scripts started from the fixture assembler's text.
#include <gtest/gtest.h>
#include "engine_fixture.h"
#include "core/engine_globals.h"
#include "core/frame_state.h"
#include "tools/qxasm/asm.h"
#include "vm/script_vm.h"
#include "vm/vm_fixture.h"

void ResetVmFloor() { ShutdownScriptVM(); }

void StartScriptText(const std::string& text) {
  KzbinProgram p;
  std::string error;
  ASSERT_TRUE(AssembleText(text, &p, &error)) << error;
  ASSERT_EQ(StartProgram(p), 0);
}

void RunScriptToEnd(int limit, bool newFrames) {
  for (int pass = 0; pass < limit && !g_StopFlag; ++pass) {
    if (newFrames) ++g_FrameCounter;
    RunPasses(1);
  }
  ASSERT_EQ(g_StopFlag, 1) << "the script did not end";
}
