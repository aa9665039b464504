// Flow control over whole compiled programs: IF chains, counted loops with
// their break and continue forms, goto across script files, gosub and
// return with parameters, the label test and waits.
#include <gtest/gtest.h>
#include "core/clock.h"
#include "flow_test_program.h"
#include "engine_fixture.h"
#include "report_recorder.h"

namespace {

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wiredEndThread_ = g_VmHost.endThread;
  }
  void TearDown() override {
    g_VmHost.endThread = wiredEndThread_;
    g_TestClock = nullptr;
    ResetVmFloor();
    ResetCoreFloor();
  }
  int64_t V(uint32_t var, int64_t elem = 0) { return g_VariableTable[var].ints[elem]; }
  void (*wiredEndThread_)(ObjectNode*) = nullptr;
  ReportRecorder reports_{ReportRecorder::kDialogsOnly};  // the last dialog's text tells a failure
};

// LOOP count: the body counts in v1000[0] and leaves the loop with a LOOP
// BREAK at 7, so that an endless loop ends too.
TEST_F(FlowTest, CountedLoops) {
  struct Case {
    int64_t count, runs;
  } cases[] = {{3, 3}, {0, 0}, {-1, 7}, {-5, 1}, {10, 7}, {1, 1}};
  for (const Case& c : cases) {
    ASSERT_EQ(StartProgram(FlowProgram({LoopIns(std::to_string(c.count), 5), LetIns("v1000[0]", 1, "1"),
                                        IfIns("v1000[0] >= 7", 0, 4), FlowIns(56), FlowIns(48), FlowIns(58),
                                        ExitIns()})),
              0);
    RunPasses(3);
    EXPECT_EQ(g_LastReportCode, 0u) << c.count;
    EXPECT_EQ(V(1000), c.runs) << c.count;
    EXPECT_EQ(FlowSystemThread()->loopDepth, 0) << c.count;
    EXPECT_EQ(FlowSystemThread()->blockDepth, 0) << c.count;
    EXPECT_EQ(g_StopFlag, 1);
  }
}

// Nested loops: LOOP CONTINUE 2 from the inner loop counts the outer one
// on; LOOP BREAK 2 leaves both.
TEST_F(FlowTest, NestedLoopBreakAndContinue) {
  for (int kind : {56, 57}) {
    ASSERT_EQ(StartProgram(FlowProgram({LoopIns("3", 6), LetIns("v1000[0]", 1, "1"), LoopIns("4", 5),
                                        LetIns("v1000[1]", 1, "1"), FlowIns((uint8_t)kind, {MakeArg(0, "2")}),
                                        FlowIns(58), FlowIns(58), ExitIns()})),
              0);
    RunPasses(3);
    EXPECT_EQ(g_LastReportCode, 0u);
    EXPECT_EQ(V(1000, 0), kind == 56 ? 1 : 3);
    EXPECT_EQ(V(1000, 1), kind == 56 ? 1 : 3);
    EXPECT_EQ(FlowSystemThread()->loopDepth, 0);
  }
}

// IF / ELSE IF / ELSE with branch ends: v1000[5] selects the branch.
TEST_F(FlowTest, IfElseChain) {
  struct Case {
    int64_t select, result;
  } cases[] = {{1, 10}, {2, 20}, {5, 30}};
  for (const Case& c : cases) {
    ASSERT_EQ(StartProgram(FlowProgram({IfIns("v1000[5] == 1", 3, 8), LetIns("v1000[6]", 0, "10"), FlowIns(45),
                                        FlowIns(11, {MakeArg(0, "v1000[5] == 2"), JumpArg(1, 6)}),
                                        LetIns("v1000[6]", 0, "20"), FlowIns(45), FlowIns(11),
                                        LetIns("v1000[6]", 0, "30"), FlowIns(48), ExitIns()})),
              0);
    g_VariableTable[1000].ints[5] = c.select;
    RunPasses(2);
    EXPECT_EQ(g_LastReportCode, 0u);
    EXPECT_EQ(V(1000, 6), c.result) << c.select;
    EXPECT_EQ(FlowSystemThread()->blockDepth, 0);
  }
}

// BREAK n inside two IFs: 1 and 2 leave one and both blocks, 3 is more
// than is open; CONTINUE re-tests the IF it goes back to.
TEST_F(FlowTest, BreakAndContinueOverBlocks) {
  for (int n : {1, 2}) {
    ASSERT_EQ(StartProgram(FlowProgram({IfIns("1", 0, 7), IfIns("1", 0, 5), FlowIns(46, {MakeArg(0, std::to_string(n))}),
                                        LetIns("v1000[1]", 0, "99"), FlowIns(51), FlowIns(48),
                                        LetIns("v1000[2]", 0, "1"), FlowIns(48), LetIns("v1000[3]", 0, "1"),
                                        ExitIns()})),
              0);
    RunPasses(2);
    EXPECT_EQ(g_LastReportCode, 0u) << n;
    EXPECT_EQ(V(1000, 1), 0) << n;
    EXPECT_EQ(V(1000, 2), n == 1 ? 1 : 0) << n;
    EXPECT_EQ(V(1000, 3), 1) << n;
    EXPECT_EQ(FlowSystemThread()->blockDepth, 0) << n;
  }
  ASSERT_EQ(StartProgram(FlowProgram({IfIns("1", 0, 4), IfIns("1", 0, 3), FlowIns(46, {MakeArg(0, "3")}), FlowIns(48),
                                      FlowIns(48), ExitIns()})),
            0);
  RunPasses(2);
  EXPECT_EQ(g_LastReportCode, 101300u);
  EXPECT_NE(reports_.LastDialogText().find("unmatched BREAK BREAK IF"), std::string::npos) << reports_.LastDialogText();

  ASSERT_EQ(StartProgram(FlowProgram({IfIns("v1000[0] < 3", 0, 3), LetIns("v1000[0]", 1, "1"),
                                      FlowIns(47, {MakeArg(0, "1")}), FlowIns(48), ExitIns()})),
            0);
  RunPasses(2);
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(V(1000), 3);
  EXPECT_EQ(FlowSystemThread()->blockDepth, 0);
}

// Block commands without their opener report it with the names of the
// command and of the one that opens the block.
TEST_F(FlowTest, UnmatchedBlockCommands) {
  struct Case {
    KzbinInstruction ins;
    uint32_t code;
    const char* text;
  } cases[] = {
      {FlowIns(48), 101300, "unmatched END END IF"},
      {FlowIns(45), 101300, "unmatched ELSE ELSE IF"},
      {FlowIns(11), 101300, "unmatched ELSE ELSE IF"},
      {FlowIns(47), 101300, "unmatched CONTINUE CONTINUE IF"},
      {FlowIns(56), 101300, "unmatched LOOPBREAK LOOPBREAK LOOP"},
      {FlowIns(58), 108120, ""},
      {FlowIns(79), 101300, "unmatched RETURN RETURN GOSUB"},
  };
  for (const Case& c : cases) {
    reports_.Clear();
    ASSERT_EQ(StartProgram(FlowProgram({c.ins, ExitIns()})), 0);
    RunPasses(2);
    EXPECT_EQ(g_LastReportCode, c.code) << (int)c.ins.slot;
    EXPECT_NE(reports_.LastDialogText().find(c.text), std::string::npos) << reports_.LastDialogText();
  }
}

// 127 nested IFs are allowed, the 128th is not; 63 loops, not 64.
TEST_F(FlowTest, NestingLimits) {
  for (int depth : {127, 128}) {
    std::vector<KzbinInstruction> code;
    for (int k = 0; k < depth; ++k) code.push_back(IfIns("1", 0, (uint32_t)(2 * depth - k)));
    code.push_back(FlowIns(51));
    for (int k = 0; k < depth; ++k) code.push_back(FlowIns(48));
    code.push_back(ExitIns());
    ASSERT_EQ(StartProgram(FlowProgram(code)), 0);
    RunPasses(2);
    EXPECT_EQ(g_LastReportCode, depth == 127 ? 0u : 101600u);
  }
  for (int depth : {63, 64}) {
    std::vector<KzbinInstruction> code;
    for (int k = 0; k < depth; ++k) code.push_back(LoopIns("1", (uint32_t)(2 * depth - k)));
    code.push_back(FlowIns(51));
    for (int k = 0; k < depth; ++k) code.push_back(FlowIns(58));
    code.push_back(ExitIns());
    ASSERT_EQ(StartProgram(FlowProgram(code)), 0);
    RunPasses(2);
    EXPECT_EQ(g_LastReportCode, depth == 63 ? 0u : 101600u);
    if (depth == 64) {
      EXPECT_NE(reports_.LastDialogText().find("too deep LOOP LOOP 64"), std::string::npos) << reports_.LastDialogText();
    }
  }
}

// A goto into another script file switches the thread's code; the label's
// depths get frames, so the END, END and LOOP END there close blocks the
// thread never opened instead of using missing frames.
TEST_F(FlowTest, GotoAcrossFilesWithLabelDepths) {
  KzbinProgram p = FlowProgram({FlowIns(42, {MakeArg(0, "\"OTHER\"", 3)}), ExitIns()});
  KzbinScript other;
  other.number = 1;
  other.name = "other.kzs";
  other.code = {FlowIns(48), FlowIns(48), FlowIns(58), LetIns("v1000[3]", 0, "5"), ExitIns()};
  p.scripts.push_back(other);
  p.labels.push_back({"OTHER", 0, 1, 2, 1});
  ASSERT_EQ(StartProgram(p), 0);
  RunPasses(2);
  EXPECT_EQ(g_LastReportCode, 0u);
  ScriptThreadRecord* t = FlowSystemThread();
  EXPECT_EQ(t->scriptFile, 1);
  EXPECT_EQ(t->instructionCount, 5u);
  EXPECT_EQ(V(1000, 3), 5);
  EXPECT_EQ(t->blockDepth, 0);
  EXPECT_EQ(t->loopDepth, 0);

  // The same at start-up: "SYSTEM_START" itself lies at depth 2.
  p = FlowProgram({FlowIns(48), FlowIns(48), LetIns("v1000[3]", 0, "6"), ExitIns()});
  p.labels = {{"SYSTEM_START", 0, 0, 2, 0}};
  ASSERT_EQ(StartProgram(p), 0);
  RunPasses(2);
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(V(1000, 3), 6);
}

// Labels and jumps that lead nowhere: a missing name, a label target past
// its file's code, and a jump field past the code.
TEST_F(FlowTest, BadLabelsAndJumpTargets) {
  ASSERT_EQ(StartProgram(FlowProgram({FlowIns(42, {MakeArg(0, "\"L\" + str(v1000[0])", 3)}), ExitIns()})), 0);
  RunPasses(2);
  EXPECT_EQ(g_LastReportCode, 108180u);
  EXPECT_NE(reports_.LastDialogText().find("label L0"), std::string::npos) << reports_.LastDialogText();

  KzbinProgram p = FlowProgram({FlowIns(42, {MakeArg(0, "\"FAR\"", 3)}), ExitIns()});
  p.labels.push_back({"FAR", 40, 0, 0, 0});
  ShutdownScriptVM();
  ResetCoreFloor();
  CreateStandingNodes();
  ServeProgram(p);
  if (StartScriptVM() == 0) RunPasses(2);
  EXPECT_EQ(g_LastReportCode, 104010u);

  ASSERT_EQ(StartProgram(FlowProgram({IfIns("0", 0, 900), FlowIns(48), ExitIns()})), 0);
  RunPasses(2);
  EXPECT_EQ(g_LastReportCode, 104010u);
  ASSERT_EQ(StartProgram(FlowProgram({LoopIns("0", 77), FlowIns(58), ExitIns()})), 0);
  RunPasses(2);
  EXPECT_EQ(g_LastReportCode, 104010u);
}

// GOSUB with two integers (and a float and a text): the callee reads them
// through system variables 53-55; RETURN gives one integer back, which the
// caller reads through system variable 60.
TEST_F(FlowTest, GosubParametersAndReturnValues) {
  KzbinProgram p = FlowProgram({
      FlowIns(43, {MakeArg(0, "\"SUB\"", 3), MakeArg(1, "5"), MakeArg(2, "7"), MakeArg(17, "1.5", 2),
                   MakeArg(33, "\"ab\"", 3)},
              PackCounts(2, 1, 1)),
      LetIns("v1000[0]", 0, "v60[1]"), LetIns("v1000[2]", 0, "v63[1]"), ExitIns(),
      // SUB:
      LetIns("v1000[1]", 0, "v53[1] * 10 + v53[2]"), LetIns("v1002", 0, "v54[1]", 2), LetIns("v1003[0]", 0, "v55[1]", 3),
      LetIns("v53[2]", 1, "100"), FlowIns(79, {MakeArg(0, "v53[1] + v53[2]")}, PackCounts(1, 0, 0)),
  });
  p.labels.push_back({"SUB", 4, 0, 0, 0});
  KzbinDeclaration d;
  d.variable = 63;
  d.dims = {17};
  p.declarations.push_back(d);
  ASSERT_EQ(StartProgram(p), 0);
  RunPasses(2);
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(V(1000, 1), 57);
  EXPECT_DOUBLE_EQ(g_VariableTable[1002].doubles[0], 1.5);
  EXPECT_STREQ(g_VariableTable[1003].strings[0], "ab");
  EXPECT_EQ(V(1000, 0), 112);  // 5 + (7 += 100)
  EXPECT_EQ(V(1000, 2), 1);    // presence of returned int 1
  EXPECT_EQ(FlowSystemThread()->callDepth, 0);
}

// Packed counts are 5-bit fields while a frame holds 16 of each kind.
TEST_F(FlowTest, PackedCountsAreClamped) {
  PackedCounts c = UnpackCounts(PackCounts(2, 7, 16));
  EXPECT_EQ(c.ints, 2);
  EXPECT_EQ(c.floats, 7);
  EXPECT_EQ(c.strings, 16);
  c = UnpackCounts(0xFFFF);
  EXPECT_EQ(c.ints, 16);
  EXPECT_EQ(c.floats, 16);
  EXPECT_EQ(c.strings, 16);
  // A call with all fields at 31 binds 16 of each and nothing beyond.
  KzbinProgram p = FlowProgram({FlowIns(43, {MakeArg(0, "\"SUB\"", 3), MakeArg(16, "3"), MakeArg(32, "2.5", 2)}, 0xFFFF),
                                ExitIns(), FlowIns(79, {MakeArg(15, "9")}, 0xFFFF)});
  p.labels.push_back({"SUB", 2, 0, 0, 0});
  ASSERT_EQ(StartProgram(p), 0);
  RunPasses(2);
  EXPECT_EQ(g_LastReportCode, 0u);
  const CallFrame* f1 = FlowSystemThread()->callFrames[1];
  EXPECT_EQ(f1->received.intCount, 16);
  EXPECT_EQ(f1->received.ints[15], 3);
  EXPECT_DOUBLE_EQ(f1->received.floats[15], 2.5);
  EXPECT_STREQ(f1->received.strings[15], "");
  EXPECT_EQ(FlowSystemThread()->callFrames[0]->returned.ints[15], 9);
}

// RETURN without a call ends a thread other than "SYSTEM".
TEST_F(FlowTest, ReturnWithoutCallEndsAThread) {
  ASSERT_EQ(StartProgram(FlowProgram({FlowIns(51), FlowIns(79), LetIns("v1000[0]", 0, "1"), ExitIns()})), 0);
  static ObjectNode* ended;
  ended = nullptr;
  g_VmHost.endThread = [](ObjectNode* n) { ended = n; };
  ObjectNode* node = CreateObjectNode(g_ThreadTree, "worker", 0, 500);
  ScriptThreadRecord* r = AttachThreadRecord(node);
  BindThreadToFile(r, 0);
  r->pc = 1;
  FlowSystemThread()->waitFrames = 100;
  RunPasses(1);
  EXPECT_EQ(ended, node);
  EXPECT_EQ(V(1000), 0);
  EXPECT_EQ(g_LastReportCode, 0u);
}

TEST_F(FlowTest, LabelExists) {
  KzbinProgram p = FlowProgram({FlowIns(52, {MakeArg(0, "\"SUB\"", 3), MakeArg(1, "v1000[4]"), MakeArg(2, "1")}),
                                FlowIns(52, {MakeArg(0, "\"NOPE\"", 3), MakeArg(1, "v1000[5]"), MakeArg(2, "1")}),
                                FlowIns(52, {MakeArg(0, "\"SUB\"", 3), MakeArg(1, "v1000[6]")}),
                                FlowIns(52, {MakeArg(0, "\"SUB\"", 3), MakeArg(1, "v1002"), MakeArg(2, "1")}),
                                FlowIns(52, {MakeArg(0, "\"SUB\"", 3), MakeArg(1, "v1003[0]"), MakeArg(2, "1")}),
                                ExitIns()});
  p.labels.push_back({"SUB", 0, 0, 0, 0});
  ASSERT_EQ(StartProgram(p), 0);
  g_VariableTable[1000].ints[5] = 7;
  g_VariableTable[1000].ints[6] = 7;
  RunPasses(2);
  EXPECT_EQ(V(1000, 4), 1);
  EXPECT_EQ(V(1000, 5), 0);
  EXPECT_EQ(V(1000, 6), 7);  // without argument 2 nothing happens
  EXPECT_DOUBLE_EQ(g_VariableTable[1002].doubles[0], 1.0);
  EXPECT_EQ(g_LastReportCode, 101140u);
}

// WAIT 3 resumes at the third later visit; WAIT 0, ms holds the thread
// until the clock reaches the deadline.
TEST_F(FlowTest, WaitFramesAndMilliseconds) {
  ASSERT_EQ(StartProgram(FlowProgram({FlowIns(104, {MakeArg(0, "3")}), LetIns("v1000[0]", 0, "1"),
                                      FlowIns(104, {MakeArg(0, "0"), MakeArg(1, "250")}), LetIns("v1000[1]", 0, "1"),
                                      FlowIns(104, {MakeArg(0, "0"), MakeArg(1, "0")}), ExitIns()})),
            0);
  uint32_t now = 1000;
  g_TestClock = &now;
  RunPasses(3);
  EXPECT_EQ(V(1000, 0), 0);
  RunPasses(1);
  EXPECT_EQ(V(1000, 0), 1);
  now = 1249;
  RunPasses(5);
  EXPECT_EQ(V(1000, 1), 0);
  now = 1250;
  RunPasses(1);
  EXPECT_EQ(V(1000, 1), 1);
  EXPECT_EQ(g_StopFlag, 1);  // a wait of nothing goes straight on
  EXPECT_EQ(g_LastReportCode, 0u);
}

}  // namespace
