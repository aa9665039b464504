// The runner's decoded instructions: an "=" assignment with a plan takes
// the step to the instruction after it itself. Whatever follows (another
// assignment, LOOP END, a jump, a wait, an unknown command, the end of the
// code), the program must run as one instruction per step would, the
// reports must name the instruction that made them, the step must stop
// where the runner stops (stop flag, inactive pause), and the decoded
// forms must follow re-declarations, other files and thread state texts.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/frame_state.h"
#include "core/key_states.h"
#include "flow_test_program.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "vm/script_thread.h"
#include "engine_fixture.h"

namespace {

std::string ReadScript(const std::string& name) { return ReadFileBytes(SourceDir() + "/tests/e2e/scripts/" + name); }

// The thread commands as the thread script defines them, with the
// variables they write.
const char kThreadCommands[] =
    "command 95 THREAD (name 1 0) (a 0 0) (b 0 0) (z 0 0) (i 0 0)*10 (f 0 0)*10 (s 1 0)*10 (label 1 0) "
    "(state 1 0) (x 0 0) (now 0 0)\n"
    "command 96 THREADDEL (name 1 0)\n"
    "command 97 THREADINFO (name 1 0) (out 1 0) (q 0 0)*18\n"
    "decl global v67 int[17] = 0\ndecl global v68 float[17] = 0\ndecl global v126 int = 0\n";

bool StartText(const std::string& body) {
  KzbinProgram p;
  std::string error;
  if (!AssembleText(ReadScript("flow_prelude.qxa") + kThreadCommands + body, &p, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  p.errors.push_back({900050, "no such command"});
  return StartProgram(p) == 0;
}

int64_t Int(uint32_t var) { return g_VariableTable[var].ints[0]; }

class DecodedSteps : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetVmFloor();
    ResetCoreFloor();
    ResetInactivePause();
  }
};

const char kScalars[] = "decl global v1010 int = 0\ndecl global v1011 int = 0\ndecl global v1012 int = 0\n";

// Each program restarts the machine over another code: the decoded forms
// of the one before must not outlive it.
TEST_F(DecodedSteps, AssignmentTakesTheNextInstructionsStep) {
  struct Case {
    const char* what;
    const char* code;  // after the label SYSTEM_START of file 0
    uint32_t report;
    uint32_t reportAt;  // the instruction the report was made at (when there is one)
    int64_t v1010, v1011, v1012;
  } cases[] = {
      {"another assignment and LOOP END",
       "loop 5\n let v1010 = v1010 + 2\n let v1011 = v1010 * 3\nendloop\nlet v1012 = v1011 - 1\nexit 0\n", 0, 0, 10, 30,
       29},
      {"an unknown command", "let v1010 = 7\ncmd 200\nlet v1011 = 1\nexit 0\n", 900050, 1, 7, 0, 0},
      {"a jump", "let v1010 = 1\ngoto \"AFTER\"\nlet v1010 = 2\nlabel AFTER\nlet v1011 = v1010 + 1\nexit 0\n", 0, 0, 1,
       2, 0},
      {"a wait in a loop",
       "loop 3\n let v1010 = v1010 + 1\n wait 1\n let v1011 = v1011 + v1010\nendloop\nexit 0\n", 0, 0, 3, 6, 0},
      {"an IF that skips", "let v1010 = 4\nif v1010 == 5\n let v1011 = 9\nend\nlet v1012 = v1010\nexit 0\n", 0, 0, 4, 0,
       4},
      {"the end of the code", "let v1010 = 5\nlet v1011 = 6\n", 900050, 2, 5, 6, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(StartText(std::string(kScalars) + "script 0 \"d.kzs\"\nlabel SYSTEM_START\n" + c.code)) << c.what;
    RunFrames(20);
    EXPECT_EQ(g_StopFlag, 1) << c.what;
    EXPECT_EQ(g_LastReportCode, c.report) << c.what;
    if (c.report) {
      EXPECT_EQ(g_CurrentInstruction, c.reportAt) << c.what;
    }
    EXPECT_EQ(Int(1010), c.v1010) << c.what;
    EXPECT_EQ(Int(1011), c.v1011) << c.what;
    EXPECT_EQ(Int(1012), c.v1012) << c.what;
  }
}

// The step into the next instruction is the runner's: with the stop flag
// or the inactive pause set it leaves the next instruction to the runner
// (which stops, or takes it through the pause gate). The first run of a
// plan binds its storage and leaves the step to the runner too.
TEST_F(DecodedSteps, AssignmentStepStopsWhereTheRunnerWould) {
  ASSERT_TRUE(StartText(std::string(kScalars) +
                        "script 0 \"d.kzs\"\nlabel SYSTEM_START\nlet v1010 = 3\nlet v1011 = v1010 + 1\nexit 0\n"));
  ScriptThreadRecord* t = FlowSystemThread();
  struct Case {
    const char* what;
    bool stop, pause, nextRuns;
  } cases[] = {
      {"binding run", false, false, false},
      {"stop flag", true, false, false},
      {"inactive pause", false, true, false},
      {"bound, nothing holds", false, false, true},
  };
  for (const Case& c : cases) {
    g_VariableTable[1010].ints[0] = 0;
    g_VariableTable[1011].ints[0] = 0;
    g_StopFlag = c.stop ? 1 : 0;
    g_InactivePause.keepRunning = c.pause ? 0 : 1;
    g_InactivePause.paused = c.pause ? 1 : 0;
    g_CurrentThread = t;
    g_CurrentInstruction = 0;
    t->pc = 1;
    EXPECT_EQ(t->decoded[0].run(t, t->decoded[0].operand), 0) << c.what;
    EXPECT_EQ(Int(1010), 3) << c.what;
    EXPECT_EQ(Int(1011), c.nextRuns ? 4 : 0) << c.what;
    EXPECT_EQ(t->pc, c.nextRuns ? 2u : 1u) << c.what;
    EXPECT_EQ(g_CurrentInstruction, c.nextRuns ? 1u : 0u) << c.what;
  }
  g_StopFlag = 0;
  ResetInactivePause();
}

// A re-declaration between runs of a bound "=" assignment that steps into
// the next one: each takes the new storage or type (or the general way).
// The same code with element targets (no plans, one instruction per step)
// gives the same values and reports.
TEST_F(DecodedSteps, FollowRedeclarations) {
  auto dim = [](uint8_t slot, const std::string& var, const std::string& init, uint8_t type = 1) {
    return FlowIns(slot, {MakeArg(0, var), MakeArg(1, init, type)});
  };
  const KzbinInstruction declarations[] = {
      dim(25, "v1011", "2.5"),      dim(50, "v1011[4]", "-1"), dim(50, "v1010[3]", "100"),
      dim(25, "v1010", "0.5", 2),   dim(92, "v1011", "\"x\"", 3), dim(50, "v1012[2]", "5"),
      dim(92, "v1012", "\"s\"", 3),
  };
  auto element0 = [](uint32_t var) {
    const VariableRecord& v = g_VariableTable[var];
    char text[64] = "undeclared";
    if (v.type == kVarInt) snprintf(text, sizeof text, "%lld", (long long)v.ints[0]);
    if (v.type == kVarFloat) snprintf(text, sizeof text, "%g", v.doubles[0]);
    if (v.type == kVarString) snprintf(text, sizeof text, "%s", v.strings[0]);
    return std::string(text);
  };
  for (const KzbinInstruction& declaration : declarations) {
    std::string results[2];
    uint32_t reports[2];
    for (int element = 0; element < 2; ++element) {
      std::string a = element ? "v1010[0]" : "v1010", b = element ? "v1011[0]" : "v1011",
                  c = element ? "v1012[0]" : "v1012";
      // Three times: a = b * 2 + 1; c = a - b; the counter; the declaration
      // after the second time.
      std::vector<KzbinInstruction> code = {
          dim(50, element ? "v1010[1]" : "v1010", "0"), dim(50, element ? "v1011[1]" : "v1011", "3"),
          dim(50, element ? "v1012[1]" : "v1012", "0"), dim(50, "v1013", "0"),
          LoopIns("3", 11),                             LetIns(a, 0, b + " * 2 + 1"),
          LetIns(c, 0, a + " - " + b),                  LetIns("v1013", 0, "v1013 + 1"),
          IfIns("v1013 == 2", 0, 10),                   declaration,
          FlowIns(48),                                  FlowIns(58),
          ExitIns()};
      ASSERT_EQ(StartProgram(FlowProgram(code)), 0);
      RunPasses(2);
      reports[element] = g_LastReportCode;
      results[element] = element0(1010) + " " + element0(1011) + " " + element0(1012);
      ShutdownScriptVM();
      ResetCoreFloor();
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(reports[0], reports[1]) << results[0];
  }
}

// A thread started at a label of another file runs its loop of stepping
// assignments; its state text, taken while it waits inside the loop,
// restarts another thread (bound to file 0 until then) at the same place,
// which finishes the loop: four rounds in all, none run twice or lost.
TEST_F(DecodedSteps, FollowOtherFilesAndStateTexts) {
  ASSERT_TRUE(StartText(std::string(kScalars) +
                        "script 0 \"a.kzs\"\n"
                        "label SYSTEM_START\n"
                        "cmd 95 ; 0 s : \"w\" ; 34 s : \"COUNT\"\n"
                        "wait 2\n"
                        "cmd 97 ; 0 s : \"w\" ; 1 s : v1003[0] ; 19 i : 1\n"
                        "cmd 95 ; 0 s : \"c\" ; 34 s : \"IDLE\" ; 35 s : v1003[0]\n"
                        "cmd 96 ; 0 s : \"w\"\n"
                        "wait 10\n"
                        "exit 0\n"
                        "label IDLE\n"
                        "wait 100\n"
                        "script 1 \"b.kzs\"\n"
                        "label COUNT\n"
                        "loop 4\n"
                        " let v1010 = v1010 + 1\n"
                        " let v1011 = v1010 * 10\n"
                        " wait 1\n"
                        "endloop\n"
                        "let v1012 = v1011 + 1\n"
                        "wait 100\n"));
  RunFrames(30);
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(Int(1010), 4);
  EXPECT_EQ(Int(1011), 40);
  EXPECT_EQ(Int(1012), 41);
}

}  // namespace
