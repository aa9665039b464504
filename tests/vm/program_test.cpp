// The VM over whole compiled programs: start-up from the kzbin files, the
// runner with its order, waits and re-run threshold, the small commands,
// and the faults of damaged files and code.
#include <gtest/gtest.h>
#include <algorithm>
#include "core/clock.h"
#include "files/decoding_tables.h"
#include "vm/command_args.h"
#include "vm/engine_config.h"
#include "vm/script_thread.h"
#include "vm/small_commands.h"
#include "vm_fixture.h"

namespace {

KzbinInstruction Ins(uint8_t slot, std::vector<KzbinArgument> args = {}, uint32_t line = 0) {
  KzbinInstruction i;
  i.slot = slot;
  i.args = std::move(args);
  i.line = line;
  return i;
}

KzbinProgram ProgramWith(std::vector<KzbinInstruction> code) {
  KzbinProgram p = BaseProgram();
  p.scripts[0].code = std::move(code);
  p.labels.push_back({"SYSTEM_START", 0, 0, 0, 0});
  return p;
}

ScriptThreadRecord* SystemThread() {
  return (ScriptThreadRecord*)FindObjectByPath(g_ThreadTree, "SYSTEM", 0)->extension;
}

class ProgramTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetVmFloor();
    ResetCoreFloor();
  }
};

TEST_F(ProgramTest, StartsAtSystemStartAndDeclaresVariables) {
  KzbinProgram p = ProgramWith({Ins(0), Ins(0), Ins(13)});
  p.labels = {{"OTHER", 0, 0, 0, 0}, {"SYSTEM_START", 1, 0, 0, 0}};
  ASSERT_EQ(StartProgram(p), 0);
  ScriptThreadRecord* t = SystemThread();
  EXPECT_EQ(t->pc, 1u);
  EXPECT_EQ(t->instructionCount, 3u);
  EXPECT_EQ(g_VariableTable[1003].type, kVarString);
  EXPECT_STREQ(g_VariableTable[1003].strings[3], "abcd");
  EXPECT_DOUBLE_EQ(g_VariableTable[1002].doubles[0], 2.5);
  EXPECT_EQ(g_VariableTable[1004].ints[0], 77);  // file 0's own declaration
  EXPECT_EQ(g_VariableTable[1001].elementCount, 24);
  EXPECT_EQ(RunPasses(5), 1);
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(g_StopFlag, 1);
}

TEST_F(ProgramTest, MissingSystemStartIsReported) {
  KzbinProgram p = ProgramWith({Ins(13)});
  p.labels = {{"MAIN", 0, 0, 0, 0}};
  EXPECT_EQ(StartProgram(p), 1);
  EXPECT_EQ(g_LastReportCode, 108180u);
}

// Script positions reach the reports; an unbuilt slot, a slot byte beyond
// the table and running off the end of the code all stop with 900050.
TEST_F(ProgramTest, UnknownSlotsAndEndOfCode) {
  const char* file;
  int32_t line;
  for (uint8_t slot : {16, 121, 255}) {
    ASSERT_EQ(StartProgram(ProgramWith({Ins(0, {}, 7), Ins(slot, {}, 42)})), 0);
    RunPasses(3);
    EXPECT_EQ(g_LastReportCode, 900050u) << (int)slot;
    ASSERT_TRUE(g_CoreHost.scriptPosition(&file, &line));
    EXPECT_STREQ(file, "main.kzs");
    EXPECT_EQ(line, 42);
  }
  ASSERT_EQ(StartProgram(ProgramWith({Ins(0), Ins(0)})), 0);
  RunPasses(3);
  EXPECT_EQ(g_LastReportCode, 900050u);
}

TEST_F(ProgramTest, SmallCommands) {
  ASSERT_EQ(StartProgram(ProgramWith({Ins(14, {MakeArg(3, "7"), MakeArg(123, "9")}),
                                      Ins(28, {MakeArg(0, "30"), MakeArg(1, "0")}),
                                      Ins(28, {MakeArg(0, "0")}), Ins(28, {MakeArg(0, "-5")}),
                                      Ins(13, {MakeArg(0, "258")})})),
            0);
  g_FramesPerSecond = 60;
  g_FrameSkipAllowed = 1;
  g_RestartAtExit = 0;
  RunPasses(3);
  EXPECT_EQ(CommandSwitchTable[1], 7);
  EXPECT_EQ(CommandSwitchTable[2], 1);
  EXPECT_EQ(CommandSwitchTable[121], 9);
  EXPECT_EQ(g_FramesPerSecond, 30);  // 0 and -5 are not stored
  EXPECT_EQ(g_FrameSkipAllowed, 0);
  EXPECT_EQ(g_RestartAtExit, 2);
  EXPECT_EQ(g_LastReportCode, 0u);
  // Exit without an argument leaves the restart byte alone.
  ASSERT_EQ(StartProgram(ProgramWith({Ins(13)})), 0);
  RunPasses(1);
  EXPECT_EQ(g_RestartAtExit, 2);
  g_RestartAtExit = 0;
  g_FramesPerSecond = 60;
  g_FrameSkipAllowed = 1;
}

TEST_F(ProgramTest, EvaluateOnlyCommandStopsItsThreadOnAFailedCheck) {
  ASSERT_EQ(StartProgram(ProgramWith({Ins(15, {MakeArg(5, "4")}), Ins(13)})), 0);
  RunPasses(1);
  EXPECT_EQ(g_LastReportCode, 101000u);
  EXPECT_EQ(SystemThread()->pc, 1u);
}

// Threads run from the highest z down; run flags AND to zero and waits
// keep a thread out; the threshold of a run-now pass is gone after it.
TEST_F(ProgramTest, RunnerOrderWaitsAndThreshold) {
  // SYSTEM: evaluates v1000[0] := order marker through v110 (pass counter).
  ASSERT_EQ(StartProgram(ProgramWith({Ins(0), Ins(0), Ins(0), Ins(0), Ins(0), Ins(0)})), 0);
  // Replace the handlers with one that records the running thread.
  static std::vector<std::string> order;
  static bool runNowFromHigh = false;
  order.clear();
  ScriptCode* code = g_ScriptCodeTable[0];
  for (uint32_t k = 0; k < code->instructionCount; ++k)
    code->handlerTables[1][k] = [] {
      order.push_back(g_CurrentThreadNode->name);
      // As the thread command's run-now option does: another pass, from z 100 down.
      if (runNowFromHigh && order.back() == "high") {
        runNowFromHigh = false;
        g_RerunRequest = 1;
        g_RerunThreshold = 100;
      }
      return -1;
    };
  ObjectNode* low = CreateObjectNode(g_ThreadTree, "low", 0, 5);
  ObjectNode* high = CreateObjectNode(g_ThreadTree, "high", 0, 500);
  ObjectNode* off = CreateObjectNode(g_ThreadTree, "off", 0, 50);
  for (ObjectNode* n : {low, high, off}) {
    ScriptThreadRecord* r = AttachThreadRecord(n);
    BindThreadToFile(r, 0);
  }
  ((ScriptThreadRecord*)off->extension)->runFlagA = 1;
  ((ScriptThreadRecord*)off->extension)->runFlagB = 2;
  ((ScriptThreadRecord*)low->extension)->waitFrames = 2;
  RunPasses(1);
  EXPECT_EQ(order, (std::vector<std::string>{"high", "SYSTEM"}));
  order.clear();
  RunPasses(1);
  EXPECT_EQ(order, (std::vector<std::string>{"high", "SYSTEM", "low"}));
  // A threshold below every z skips everything in that pass but must not
  // stay for the passes after it.
  order.clear();
  g_RerunThreshold = 1;
  RunPasses(1);
  EXPECT_EQ(g_RerunThreshold, 0);
  order.clear();
  RunPasses(1);
  EXPECT_EQ(order, (std::vector<std::string>{"high", "SYSTEM", "low"}));
  // A run-now request made in a pass that used a threshold keeps its own
  // threshold for the pass it asks for, which then skips "high".
  g_RerunThreshold = 600;
  runNowFromHigh = true;
  g_RerunRequest = 0;
  RunScriptPass();
  EXPECT_EQ(g_RerunThreshold, 100);
  order.clear();
  RunPasses(1);
  EXPECT_EQ(std::count(order.begin(), order.end(), "high"), 0);
  EXPECT_EQ(order.back(), "low");
  EXPECT_EQ(g_RerunThreshold, 0);
  // A deadline in the future holds the thread; reaching it frees it.
  uint32_t now = 1000;
  g_TestClock = &now;
  ((ScriptThreadRecord*)high->extension)->waitDeadline = 1500;
  order.clear();
  RunPasses(1);
  EXPECT_EQ(order, (std::vector<std::string>{"SYSTEM", "low"}));
  now = 1500;
  order.clear();
  RunPasses(1);
  EXPECT_EQ(order.front(), "high");
  g_TestClock = nullptr;
}

// Loading a file twice reuses the first load; constant goto and gosub
// labels are resolved at load, ones built from variables are not.
TEST_F(ProgramTest, ScriptCodeLoadingAndLabelResolution) {
  KzbinProgram p = ProgramWith({Ins(42, {MakeArg(0, "\"SUB1\"", 3)}), Ins(42, {MakeArg(0, "\"L\" + str(v1000[0])", 3)}),
                                Ins(43, {MakeArg(0, "\"SUB1\"", 3), MakeArg(1, "5")}),
                                Ins(43, {MakeArg(0, "\"SYSTEM_START\"", 3)}), Ins(42, {MakeArg(0, "\"NONE\"", 3)}),
                                Ins(13)});
  p.labels = {{"SYSTEM_START", 5, 0, 0, 0}, {"SUB1", 5, 0, 0, 0}};
  ASSERT_EQ(StartProgram(p), 0);
  int sub1 = FindLabel("SUB1", 4), start = FindLabel("SYSTEM_START", 12);
  ASSERT_GE(sub1, 0);
  EXPECT_EQ(FindLabel("sub1", 4), -1);
  const ScriptCode* code = g_ScriptCodeTable[0];
  EXPECT_EQ(code->firstArgs[0][0].length, kResolvedGotoBase + (uint32_t)sub1);
  EXPECT_LT(code->firstArgs[1][0].length, kResolvedGotoBase);
  EXPECT_EQ(code->firstArgs[2][0].exprType | code->firstArgs[2][0].extra << 8, sub1);
  EXPECT_EQ(code->firstArgs[2][1].exprType, 1);
  // Label number 0 is the value that means unresolved.
  EXPECT_EQ(start == 0 ? 0 : start, code->firstArgs[3][0].exprType | code->firstArgs[3][0].extra << 8);
  EXPECT_LT(code->firstArgs[4][0].length, kResolvedGotoBase);
  g_VariableTable[1004].ints[0] = 5;
  FixtureFiles().erase("kzbin\\kzt00000.qbn");
  EXPECT_EQ(LoadScriptCode(0), 1);
  EXPECT_EQ(g_VariableTable[1004].ints[0], 5);  // no second creation
}

TEST_F(ProgramTest, EmptyScriptFileStillDeclaresItsVariables) {
  KzbinProgram p = ProgramWith({Ins(13)});
  KzbinScript empty;
  empty.number = 1;
  empty.name = "empty.kzs";
  p.scripts.push_back(empty);
  KzbinDeclaration d;
  d.scope = 2;
  d.file = 1;
  d.variable = 1010;
  d.intValue = 3;
  p.declarations.push_back(d);
  ASSERT_EQ(StartProgram(p), 0);
  EXPECT_EQ(g_VariableTable[1010].type, kVarUndeclared);
  EXPECT_EQ(LoadScriptCode(1), 1);
  EXPECT_EQ(g_VariableTable[1010].ints[0], 3);
}

// Damaged table files end in a numbered error at start-up.
TEST_F(ProgramTest, DamagedTablesAreRefused) {
  struct Case {
    const char* what;
    const char* file;
    std::function<void(std::vector<uint8_t>&)> damage;
    uint32_t error;
  };
  std::vector<Case> cases = {
      {"kzt version", kKztName, [](auto& b) { b[4] = 0x2A; }, 105000},
      {"kzt N wraps", kKztName, [](auto& b) { WriteU32(&b[8], 0xFFFFFFFF); }, 104010},
      {"kzt_list number = count", kKztListName, [](auto& b) { WriteU32(&b[12], 1); }, 901030},
      {"kzt_list name length", kKztListName, [](auto& b) { WriteU32(&b[16], 0x7FFFFFFF); }, 104010},
      {"kzv dimension count 9", kKzvName, [](auto& b) { b[10 + 7] = 9; }, 104010},
      {"kzv type 4", kKzvName, [](auto& b) { b[10 + 6] = 4; }, 104010},
      {"kzv variable beyond N", kKzvName, [](auto& b) { WriteU16(&b[10 + 4], 2000); }, 900070},
      {"kze count past the data", kKzeName, [](auto& b) { WriteU32(&b[8], 200); }, 104010},
      {"kzc truncated", kKzcName, [](auto& b) { b.resize(b.size() - 1); }, 104010},
      {"kzl count", kKzlName, [](auto& b) { WriteU32(&b[8], 1000); }, 104010},
      {"code section sizes", "kzbin\\kzt00000.qbn", [](auto& b) { WriteU32(&b[20], 0x10000); }, 104010},
      {"code argument count", "kzbin\\kzt00000.qbn",
       [](auto& b) { b[32 + 1] ^= 5; }, 104010},
      // A record's expression offset is checked where it is evaluated
      // (ArgumentSpansAreCheckedWhenUsed).
  };
  for (const Case& c : cases) {
    KzbinProgram p = ProgramWith({Ins(13, {MakeArg(0, "1")})});
    ShutdownScriptVM();
    ResetCoreFloor();
    CreateStandingNodes();
    ServeProgram(p);
    c.damage(FixtureFiles()[c.file]);
    EXPECT_NE(StartScriptVM(), 0) << c.what;
    EXPECT_EQ(g_LastReportCode, c.error) << c.what;
  }
}

// kze holds 256 entries: a larger count reads 256 and no more; a script
// file list with a number given twice still names every file.
TEST_F(ProgramTest, ErrorTableCapAndUnsetFileNames) {
  KzbinProgram p = ProgramWith({Ins(13)});
  p.errors.clear();
  for (int i = 0; i < 300; ++i) p.errors.push_back({(uint32_t)(200000 + i), "t" + std::to_string(i)});
  KzbinScript second;
  second.number = 0;  // the same number again: file 1 gets no name
  second.name = "again.kzs";
  second.code = {Ins(13)};
  p.scripts.push_back(second);
  ASSERT_EQ(StartProgram(p), 0);
  EXPECT_EQ(g_ErrorTextCount, 256);
  EXPECT_STREQ(LookupErrorText(200255), "t255");
  EXPECT_STRNE(LookupErrorText(200256), "t256");
  EXPECT_STREQ(ScriptFileName(1), "");
  EXPECT_STREQ(ScriptFileName(0), "again.kzs");
}

TEST_F(ProgramTest, EngineConfig) {
  struct Case {
    uint32_t w, h, threaded;
    std::string title;
    int result;
    uint32_t error;
  } cases[] = {{0, 0, 0, "t", 0, 0},          {0, 600, 0, "t", 1, 901020},  {127, 600, 0, "t", 1, 901020},
               {8192, 8192, 1, "t", 0, 0},    {800, 15, 0, "t", 1, 901020}, {800, 600, 2, "t", 1, 901020},
               {800, 600, 0, std::string(128, 'x'), 0, 0}, {800, 600, 0, std::string(129, 'x'), 1, 901000},
               {800, 600, 0, "", 0, 0}};
  for (const Case& c : cases) {
    KzbinConfig k;
    k.width = c.w;
    k.height = c.h;
    k.threaded = c.threaded;
    k.title = c.title;
    std::vector<uint8_t> b = WriteKzcfg(k);
    ResetCoreFloor();
    EngineConfig out;
    EXPECT_EQ(ParseEngineConfig(b.data(), b.size(), &out), c.result) << c.w << "x" << c.h;
    EXPECT_EQ(g_LastReportCode, c.error);
    if (c.result == 0) { EXPECT_STREQ(out.title, c.title.empty() ? " " : c.title.c_str()); }
  }
  KzbinConfig k;
  k.title = "abc";
  std::vector<uint8_t> b = WriteKzcfg(k);
  EngineConfig out;
  ResetCoreFloor();
  EXPECT_EQ(ParseEngineConfig(b.data(), b.size() - 1, &out), -2);  // title cut short
  EXPECT_EQ(ParseEngineConfig(b.data(), 40, &out), -2);
  EXPECT_EQ(g_LastReportCode, 104010u);
}

}  // namespace

// Jump records keep an instruction index in their length and may hold any
// type and offset bytes, so none of these is damage by itself; evaluating
// a record whose type or span is bad is (900030), never the loading.
TEST_F(ProgramTest, ArgumentSpansAreCheckedWhenUsed) {
  KzbinArgument jump;
  jump.id = 2;  // EVALS "skip": not evaluated
  jump.fixedLength = true;
  jump.length = 5000;
  jump.exprType = 0;
  ASSERT_EQ(StartProgram(ProgramWith({Ins(66, {MakeArg(0, "\"a\"", 3), jump}), Ins(13)})), 0);
  RunPasses(2);
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(g_StopFlag, 1);
  jump.exprType = 1;
  for (uint8_t slot : {15, 66}) {  // a number and a raw argument
    jump.id = slot == 15 ? 0 : 1;
    ASSERT_EQ(StartProgram(ProgramWith({Ins(slot, {MakeArg(slot == 15 ? 1 : 0, "1"), jump}), Ins(13)})), 0);
    RunPasses(2);
    EXPECT_EQ(g_LastReportCode, 900030u) << (int)slot;
  }
  // The evaluator bounds an expression that starts inside the section.
  uint8_t area[8] = {'B', 1, 0, 5, 'B', 1, 0, 6};
  SetEvalCodeArea(area, 4);
  ResetCoreFloor();
  EvalToInt(area, 8);
  EXPECT_EQ(g_LastReportCode, 900030u);
  SetEvalCodeArea(nullptr, 0);
  ResetCoreFloor();
  EXPECT_EQ(EvalToInt(area, 8), 5);  // the bottom entry is the result
  EXPECT_EQ(g_LastReportCode, 0u);
  // Offset field of the first record, stored scrambled.
  KzbinProgram p = ProgramWith({Ins(15, {MakeArg(0, "1")}), Ins(13)});
  ShutdownScriptVM();
  ResetCoreFloor();
  CreateStandingNodes();
  ServeProgram(p);
  std::vector<uint8_t>& f = FixtureFiles()["kzbin\\kzt00000.qbn"];
  size_t record = kCodeSections + ReadU32(f.data() + kCodeSectionSizes);
  BuildFileDecodingTables();
  uint8_t offset[4];
  WriteU32(offset, 5);  // the section holds 4 bytes
  for (int k = 0; k < 4; ++k) f[record + 8 + k] = offset[k] ^ ScriptSectionKey[k];
  ASSERT_EQ(StartScriptVM(), 0);
  EXPECT_EQ(g_LastReportCode, 0u);
  RunPasses(2);
  EXPECT_EQ(g_LastReportCode, 900030u);
  // An evaluated record of type 0 (or above 4).
  for (uint8_t type : {0, 5, 255}) {
    KzbinArgument bad = MakeArg(0, "1");
    bad.exprType = type;
    ASSERT_EQ(StartProgram(ProgramWith({Ins(15, {bad}), Ins(13)})), 0) << (int)type;
    RunPasses(2);
    EXPECT_EQ(g_LastReportCode, 900030u) << (int)type;
  }
}
