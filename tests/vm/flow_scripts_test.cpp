// The flow, declaration and assignment scripts of tests/e2e/scripts run in
// process over the fixture reader: the same texts the end-to-end test gives
// the real program, here with a driven clock and frame counter.
#include <gtest/gtest.h>
#include "core/clock.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "vm_fixture.h"

namespace {

std::string ReadScript(const std::string& name) {
  return ReadFileBytes(SourceDir() + "/tests/e2e/scripts/" + name);
}

struct ScriptCase {
  const char* file;
  uint32_t report;  // 0: the script reaches its exit command
};

TEST(FlowScripts, RunInProcess) {
  const ScriptCase cases[] = {
      {"flow_loops.qxa", 0},         {"flow_blocks.qxa", 0},        {"flow_calls.qxa", 0},
      {"flow_wait.qxa", 0},          {"declare_assign.qxa", 0},     {"flow_break3.qxa", 101300},
      {"declare_too_big.qxa", 101100}, {"assign_string_to_int.qxa", 101140},
  };
  std::string prelude = ReadScript("flow_prelude.qxa");
  ASSERT_FALSE(prelude.empty()) << SourceDir();
  uint32_t now = 5000;
  g_TestClock = &now;
  for (const ScriptCase& c : cases) {
    KzbinProgram p;
    std::string error;
    ASSERT_TRUE(AssembleText(prelude + ReadScript(c.file), &p, &error)) << c.file << ": " << error;
    ASSERT_EQ(StartProgram(p), 0) << c.file;
    RunFrames(50, nullptr, &now);
    EXPECT_EQ(g_StopFlag, 1) << c.file << " did not end";
    EXPECT_EQ(g_LastReportCode, c.report) << c.file;
  }
  g_TestClock = nullptr;
  ShutdownScriptVM();
  ResetCoreFloor();
}

// The jump records of IF, ELSE and LOOP are never evaluated: whatever their
// type and offset bytes hold, the programs load and run as before.
TEST(FlowScripts, JumpRecordsOfAnyTypeRun) {
  std::string prelude = ReadScript("flow_prelude.qxa");
  uint32_t now = 5000;
  g_TestClock = &now;
  for (const char* file : {"flow_blocks.qxa", "flow_loops.qxa"}) {
    KzbinProgram p;
    std::string error;
    ASSERT_TRUE(AssembleText(prelude + ReadScript(file), &p, &error)) << file << ": " << error;
    int jumps = 0;
    for (KzbinScript& script : p.scripts)
      for (KzbinInstruction& ins : script.code)
        for (KzbinArgument& a : ins.args)
          if (a.fixedLength) {
            a.exprType = jumps % 2 ? 0 : 200;
            ++jumps;
          }
    ASSERT_GT(jumps, 0) << file;
    ASSERT_EQ(StartProgram(p), 0) << file;
    RunFrames(50, nullptr, &now);
    EXPECT_EQ(g_StopFlag, 1) << file << " did not end";
    EXPECT_EQ(g_LastReportCode, 0u) << file;
  }
  g_TestClock = nullptr;
  ShutdownScriptVM();
  ResetCoreFloor();
}

}  // namespace
