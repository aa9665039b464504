// The script-thread commands: the thread script of tests/e2e/scripts run in
// process, the state text codec on records built by hand (lengths, round
// trip, damaged texts), and deletion of threads and groups while the
// runner walks them.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "core/clock.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "vm/script_thread.h"
#include "vm/thread_commands.h"
#include "report_recorder.h"
#include "vm_fixture.h"

namespace {

std::string ReadScript(const std::string& name) { return ReadFileBytes(SourceDir() + "/tests/e2e/scripts/" + name); }

bool StartScript(const std::string& body) {
  KzbinProgram p;
  std::string error;
  std::string prelude = ReadScript("flow_prelude.qxa");
  if (!AssembleText(prelude + body, &p, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  p.errors.push_back({900000, "state text"});
  p.errors.push_back({102130, "unknown file %s %s"});
  p.errors.push_back({101400, "no thread %s %s"});
  p.errors.push_back({101420, "main thread %s"});
  p.errors.push_back({101293, "group %s %s"});
  return StartProgram(p) == 0;
}

TEST(ThreadCommands, ScriptStartsQueriesAndDeletesThreads) {
  std::string body = ReadScript("vm_threads.qxa");
  ASSERT_FALSE(body.empty()) << SourceDir();
  ReportRecorder reports(ReportRecorder::kDialogsOnly);
  ASSERT_TRUE(StartScript(body));
  RunFrames(200);
  EXPECT_EQ(g_StopFlag, 1) << "did not end";
  EXPECT_EQ(g_LastReportCode, 0u) << reports.LastDialogText() << " line " << g_JumpLine;
  ShutdownScriptVM();
  ResetCoreFloor();
}

// Error cases: each script ends with the one report it is about.
TEST(ThreadCommands, ErrorsAreReported) {
  struct Case {
    const char* code;
    uint32_t report;
  } cases[] = {
      {"cmd 96 ; 0 s : \"SYSTEM\"\n", 101420},
      {"cmd 96\n", 101420},  // SYSTEM deleting itself
      {"cmd 96 ; 0 s : \"nobody\"\n", 101400},
      {"cmd 95 ; 0 s : \"nobody\" ; 1 i : 1\n", 101400},
      {"cmd 95 ; 0 s : \"g/\" ; 34 s : \"SYSTEM_START\"\n", 101293},
      {"cmd 95 ; 0 s : \"t\" ; 34 s : \"NO_LABEL\"\n", 108180},
      {"cmd 95 ; 0 s : \"t\" ; 34 s : \"SYSTEM_START\" ; 35 s : \"garbage\"\n", 900000},
      {"cmd 97 ; 0 s : \"SYSTEM\" ; 1 s : v1003[0] ; 2 i : 1\n", 101140},
  };
  std::string head =
      "command 95 THREAD (name 1 0) (a 0 0) (b 0 0) (z 0 0) (i 0 0)*10 (f 0 0)*10 (s 1 0)*10 (label 1 0) (state 1 0) "
      "(x 0 0) (now 0 0)\ncommand 96 THREADDEL (name 1 0)\ncommand 97 THREADINFO (name 1 0) (out 1 0) (q 0 0)*18\n"
      "script 0 \"e.kzs\"\nlabel SYSTEM_START\n";
  for (const Case& c : cases) {
    ASSERT_TRUE(StartScript(head + c.code + "exit 0\n")) << c.code;
    RunFrames(5);
    EXPECT_EQ(g_LastReportCode, c.report) << c.code;
  }
  ShutdownScriptVM();
  ResetCoreFloor();
}

// A thread restarted at a label while it sits in a subroutine, inside an
// IF block and a counted loop of its caller: the start leaves none of that
// open. The label's RETURN finds no call and ends the thread instead of
// going back into the old caller, and the values the caller's last call
// returned are gone with the call frames.
TEST(ThreadCommands, LabelledRestartLeavesNoOldFrames) {
  std::string body =
      "command 95 THREAD (name 1 0) (a 0 0) (b 0 0) (z 0 0) (i 0 0)*10 (f 0 0)*10 (s 1 0)*10 (label 1 0) "
      "(state 1 0) (x 0 0) (now 0 0)\n"
      "command 97 THREADINFO (name 1 0) (out 1 0) (q 0 0)*18\n"
      "script 0 \"restart.kzs\"\n"
      "label SYSTEM_START\n"
      "cmd 95 ; 0 s : \"t\" ; 34 s : \"CALLER\"\n"
      "wait 2\n"
      "cmd 97 ; 0 s : \"t\" ; 1 s : v1000[0] ; 16 i : 1\n"
      "cmd 97 ; 0 s : \"t\" ; 1 s : v1000[1] ; 17 i : 1\n"
      "cmd 97 ; 0 s : \"t\" ; 1 s : v1000[2] ; 18 i : 1\n"
      "cmd 95 ; 0 s : \"t\" ; 34 s : \"RESTART\"\n"
      "cmd 97 ; 0 s : \"t\" ; 1 s : v1000[3] ; 16 i : 1\n"
      "cmd 97 ; 0 s : \"t\" ; 1 s : v1000[4] ; 17 i : 1\n"
      "cmd 97 ; 0 s : \"t\" ; 1 s : v1000[5] ; 18 i : 1\n"
      "wait 3\n"
      "let v1000[6] = 7\n"
      "cmd 97 ; 0 s : \"t\" ; 1 s : v1000[6] ; 2 i : 1\n"
      "exit 0\n"
      "label CALLER\n"
      "gosub \"GIVE\"\n"
      "if 1\n"
      "  loop 2\n"
      "    gosub \"SUB\"\n"
      "    let v1000[7] = 99\n"
      "  endloop\n"
      "end\n"
      "wait 100\n"
      "label GIVE\n"
      "return i: 42\n"
      "label SUB\n"
      "wait 1\n"
      "goto \"SUB\"\n"
      "label RESTART\n"
      "let v1000[8] = v1000[8] + 1\n"
      "let v1000[9] = v60[1] + 1\n"
      "return\n"
      "let v1000[10] = 1\n";
  ReportRecorder reports(ReportRecorder::kDialogsOnly);
  ASSERT_TRUE(StartScript(body));
  RunFrames(20);
  EXPECT_EQ(g_StopFlag, 1) << "did not end";
  EXPECT_EQ(g_LastReportCode, 0u) << reports.LastDialogText();
  auto v = [](int k) { return GetIntElement(1000, k); };
  // Before the restart: one block, one call, one loop open.
  EXPECT_EQ(v(0), 1);
  EXPECT_EQ(v(1), 1);
  EXPECT_EQ(v(2), 1);
  // After it: none.
  EXPECT_EQ(v(3), 0);
  EXPECT_EQ(v(4), 0);
  EXPECT_EQ(v(5), 0);
  // The label ran once and its RETURN ended the thread.
  EXPECT_EQ(v(8), 1);
  EXPECT_EQ(v(6), 0) << "the thread still exists";
  EXPECT_EQ(v(7), 0) << "RETURN went back into the old caller";
  EXPECT_EQ(v(10), 0);
  EXPECT_EQ(v(9), 1) << "the old call's returned value is still readable";
  ShutdownScriptVM();
  ResetCoreFloor();
}

struct CodecFixture : ::testing::Test {
  ScriptThreadRecord* a = nullptr;
  ScriptThreadRecord* b = nullptr;
  void SetUp() override {
    std::string body = "script 0 \"Main.kzs\"\nlabel SYSTEM_START\nnop\nnop\nnop\nexit 0\nscript 1 \"two.kzs\"\nnop\n";
    ASSERT_TRUE(StartScript(body));
    a = AttachThreadRecord(nullptr);
    b = AttachThreadRecord(nullptr);
  }
  void TearDown() override {
    FreeRecord(a);
    FreeRecord(b);
    ResetVmFloor();
    ResetCoreFloor();
  }
  // Frees a record through the tree's own release, on a node of its own.
  static void FreeRecord(ScriptThreadRecord* r) {
    ObjectNode* n = (ObjectNode*)calloc(1, sizeof(ObjectNode));
    n->extension = r;
    FreeThreadNodeTree(n);
  }
};

TEST_F(CodecFixture, LengthsFollowTheFrames) {
  char text[kThreadStateTextMax];
  a->scriptFile = 0;
  EXPECT_EQ(EncodeThreadState(text, sizeof text, a), 38 + 8);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(text[k], k + 1);
  for (int k = 8; k < 38; ++k) EXPECT_TRUE(text[k] >= 'a' && text[k] <= 'p') << k;
  EXPECT_EQ(std::string(text + 38, 8), "Main.kzs");
  ASSERT_EQ(EnsureThreadFrames(a, 2, 3), 0);
  a->callFrames[1] = (CallFrame*)calloc(1, sizeof(CallFrame));
  a->blockDepth = 2;
  a->callDepth = 1;
  a->loopDepth = 3;
  EXPECT_EQ(EncodeThreadState(text, sizeof text, a), 38 + 36 + 20 + 102 + 8);
  EXPECT_EQ(EncodeThreadState(text, 50, a), -1);  // does not fit
  EXPECT_EQ(EncodeThreadState(nullptr, 10, a), -1);
  EXPECT_EQ(EncodeThreadState(text, sizeof text, nullptr), -1);
}

TEST_F(CodecFixture, RoundTripIntoAnotherRecord) {
  ASSERT_EQ(EnsureThreadFrames(a, 2, 1), 0);
  a->callFrames[1] = (CallFrame*)calloc(1, sizeof(CallFrame));
  a->blockDepth = 2;
  *a->blockFrames[0] = {1, 10, 20};
  *a->blockFrames[1] = {0, 0x12345678, 0xFFFFFFFF};
  a->callDepth = 1;
  a->callFrames[0]->savedBlockDepth = 1;
  a->callFrames[0]->savedLoopDepth = 0;
  a->callFrames[0]->returnIndex = 3;
  a->callFrames[0]->returnFile = 1;
  a->loopDepth = 1;
  *a->loopFrames[0] = {2, 5, 9, -3, -1};
  a->messageMarker[0] = 0xABCDEF01;
  a->pc = 2;
  a->scriptFile = 0;
  char text[kThreadStateTextMax];
  int n = EncodeThreadState(text, sizeof text, a);
  ASSERT_GT(n, 0);
  // The name is found ignoring ASCII case.
  std::string t(text, (size_t)n);
  t.replace(t.size() - 8, 8, "MAIN.KZS");
  b->scriptFile = 1;
  EXPECT_EQ(DecodeThreadState(t.data(), t.size(), b), n);
  EXPECT_EQ(b->blockDepth, 2);
  EXPECT_EQ(b->blockFrames[1]->start, 0x12345678u);
  EXPECT_EQ(b->blockFrames[1]->end, 0xFFFFFFFFu);
  EXPECT_EQ(b->blockFrames[0]->savedLoopDepth, 1);
  EXPECT_EQ(b->callDepth, 1);
  EXPECT_EQ(b->callFrames[0]->returnIndex, 3u);
  EXPECT_EQ(b->callFrames[0]->returnFile, 1);
  ASSERT_NE(b->callFrames[1], nullptr);  // the current call level exists
  EXPECT_EQ(b->loopDepth, 1);
  EXPECT_EQ(b->loopFrames[0]->counter, -3);  // sign-extended
  EXPECT_EQ(b->loopFrames[0]->count, -1);
  EXPECT_EQ(b->messageMarker[0], 0xABCDEF01u);
  EXPECT_EQ(b->pc, 2u);
  EXPECT_EQ(b->scriptFile, 0);
  EXPECT_EQ(DecodeThreadState(nullptr, 4, b), -1);
  EXPECT_EQ(DecodeThreadState(t.data(), t.size(), nullptr), -1);
}

// Damaged texts: every one is refused with its report and leaves the
// record as it was.
TEST_F(CodecFixture, DamagedTextsLeaveTheRecord) {
  ASSERT_EQ(EnsureThreadFrames(a, 1, 0), 0);
  a->blockDepth = 1;
  a->pc = 1;
  char text[kThreadStateTextMax];
  int n = EncodeThreadState(text, sizeof text, a);
  std::string good(text, (size_t)n);
  auto with = [&](size_t at, const std::string& s) {
    std::string t = good;
    t.replace(at, s.size(), s);
    return t;
  };
  struct Case {
    std::string text;
    uint32_t report;
  } cases[] = {
      {"", 900000},
      {good.substr(0, 7), 900000},
      {with(0, "\x02"), 900000},                     // header
      {with(8, "ia"), 900000},                       // block depth 128
      {with(8, "hp"), 900000},                       // 127 blocks, text too short
      {with(10, "z"), 900000},                       // not a letter
      {with(28, "ea"), 900000},                      // call depth 64
      {good.substr(0, good.size() - 3), 900000},     // name cut
      {with(good.size() - 8 - 8, "pppppppp"), 900000},  // name length huge
      {with(good.size() - 8 - 16, "aaaaaapp"), 900000},  // pc past the code
      {with(good.size() - 8, "nope.kzs"), 102130},
  };
  // A call frame naming a file number past the list.
  ASSERT_EQ(EnsureThreadFrames(a, 1, 0), 0);
  a->callFrames[1] = (CallFrame*)calloc(1, sizeof(CallFrame));
  a->callDepth = 1;
  a->callFrames[0]->returnFile = 1;
  n = EncodeThreadState(text, sizeof text, a);
  std::string badFile(text, (size_t)n);
  // file field of call frame 0: after header, block depth, one block, call depth, 2 bytes.
  badFile.replace(8 + 2 + 18 + 2 + 4 + 8, 8, "aaaaaaap");
  b->pc = 77;
  for (const Case& c : cases) {
    ResetCoreFloor();
    EXPECT_EQ(DecodeThreadState(c.text.data(), c.text.size(), b), 0) << c.text.size();
    EXPECT_EQ(g_LastReportCode, c.report) << c.text.size();
    EXPECT_EQ(b->pc, 77u);
    EXPECT_EQ(b->blockDepth, 0);
  }
  ResetCoreFloor();
  EXPECT_EQ(DecodeThreadState(badFile.data(), badFile.size(), b), 0);
  EXPECT_EQ(g_LastReportCode, 900000u);
  EXPECT_EQ(b->callDepth, 0);
}

// A thread deleting a sibling below it, and a thread deleting the group it
// runs in: each thread runs once per pass, and nothing of a deleted group
// runs after the deletion.
TEST(ThreadDeletion, RunnerSurvivesDeletionDuringThePass) {
  ASSERT_TRUE(StartScript("script 0 \"d.kzs\"\nlabel SYSTEM_START\nnop\nexit 0\n"));
  static std::vector<std::string> order;
  static ObjectNode* victim = nullptr;
  order.clear();
  ScriptCode* code = g_ScriptCodeTable[0];
  code->handlerTables[1][0] = [] {
    order.push_back(g_CurrentThreadNode->name);
    if (victim && order.back() == "killer") {
      DeleteObjectNode(victim);
      victim = nullptr;
    }
    g_CurrentThread->pc = 0;
    return -1;
  };
  ObjectNode* group = CreateObjectNode(g_ThreadTree, "g", 1, 50);
  ASSERT_NE(AttachThreadRecord(group), nullptr);
  const char* names[] = {"g/low", "g/killer", "g/after"};
  int64_t zs[] = {1, 30, 20};
  ObjectNode* nodes[3];
  for (int k = 0; k < 3; ++k) {
    nodes[k] = CreateObjectNode(g_ThreadTree, names[k], 0, zs[k]);
    ASSERT_NE(nodes[k], nullptr);
    BindThreadToFile(AttachThreadRecord(nodes[k]), 0);
  }
  ((ScriptThreadRecord*)FindObjectByPath(g_ThreadTree, "SYSTEM", 0)->extension)->runFlagA = 0;
  victim = nodes[0];  // "low", below the killer
  RunPasses(1);
  EXPECT_EQ(order, (std::vector<std::string>{"killer", "after"}));
  // Now the killer deletes its own group: "after" no longer runs.
  order.clear();
  victim = group;
  RunPasses(1);
  EXPECT_EQ(order, (std::vector<std::string>{"killer"}));
  order.clear();
  RunPasses(2);  // the deleted nodes are released at the next pass
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(FindObjectByPath(g_ThreadTree, "g", 1), nullptr);
  ShutdownScriptVM();
  ResetCoreFloor();
}

}  // namespace
