// The script-variable seams of unattended runs: their element lists, the
// sets before the first pass, watch records on change only, a pause that
// holds until resumed and fires once, soak records at their interval with
// the longest frame gap and the first frame's apart, the three slowest frames
// with their calendar times, and silence when the test log is off.
#include <gtest/gtest.h>
#include <ctime>
#include <iterator>
#include "test_env.h"
#include "test_support.h"
#include "core/test_log.h"
#include "vm/script_test_seams.h"
#include "vm_fixture.h"

namespace {

TEST(ScriptTestSeamsParse, ElementLists) {
  struct Case {
    const char* text;
    bool withValue;
    std::vector<std::vector<int64_t>> want;  // variable, index, value
  } cases[] = {
      {"1000:3", false, {{1000, 3, 0}}},
      {"1000:3,1001:0", false, {{1000, 3, 0}, {1001, 0, 0}}},
      {"1000:3=-7,1090:1=1000", true, {{1000, 3, -7}, {1090, 1, 1000}}},
      // Broken entries are skipped, the rest kept.
      {"1000,1000:x,1001:2", false, {{1001, 2, 0}}},
      {"1000:3", true, {}},            // a value is required
      {"1000:3=5", false, {}},         // and refused where none belongs
      {"1000:-1,-5:0,1000:1=2x", true, {}},
      {"", false, {}},
      {nullptr, false, {}},
  };
  for (const Case& c : cases) {
    SeamElement out[kMaxSeamElements];
    int n = ParseSeamElements(c.text, c.withValue, out, kMaxSeamElements);
    ASSERT_EQ(n, (int)c.want.size()) << (c.text ? c.text : "(null)");
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(out[i].variable, (uint32_t)c.want[i][0]);
      EXPECT_EQ(out[i].index, c.want[i][1]);
      EXPECT_EQ(out[i].value, c.want[i][2]);
    }
  }
  // A list longer than the table keeps its first entries.
  std::string many;
  for (int i = 0; i < kMaxSeamElements + 4; ++i) many += (i ? "," : "") + std::to_string(1000 + i) + ":0";
  SeamElement out[kMaxSeamElements];
  EXPECT_EQ(ParseSeamElements(many.c_str(), false, out, kMaxSeamElements), kMaxSeamElements);
}

class ScriptTestSeamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownScriptVM();
    ResetCoreFloor();
    ASSERT_EQ(AllocVariableTable(1100), 0);
    VariableRecord& n = g_VariableTable[1000];
    n.dimCount = 1;
    n.dims[0] = 4;
    ASSERT_EQ(InitIntVariable(1000, 0), 0);
    VariableRecord& s = g_VariableTable[1001];
    s.dimCount = 1;
    s.dims[0] = 2;
    ASSERT_EQ(InitStringVariable(1001, "", 0), 0);
    log_ = dir_.Join("log.txt");
    SetTestEnv("KZ_TEST_LOG", log_.c_str());
    TestLogReset();
  }
  void TearDown() override {
    for (const char* n : {"KZ_TEST_LOG", "KZ_TEST_SET", "KZ_TEST_WATCH", "KZ_TEST_PAUSE", "KZ_TEST_SOAK",
                         "KZ_TEST_SOAK_ROUND"})
      SetTestEnv(n, nullptr);
    TestLogReset();
    LoadScriptTestSeams();
    g_VmHost.readProcessCounters = saved_;
    ResetVmFloor();
    ResetCoreFloor();
  }
  std::vector<TestLogRecord> Records(const char* kind) {
    std::vector<TestLogRecord> out;
    for (const TestLogRecord& r : ReadTestLog(log_))
      if (r.kind == kind) out.push_back(r);
    return out;
  }
  TempDir dir_;
  std::string log_;
  void (*saved_)(ProcessCounters*) = g_VmHost.readProcessCounters;
};

TEST_F(ScriptTestSeamsTest, SetsApplyOnceBeforeTheFirstPass) {
  // Elements past the end and undeclared variables are left alone.
  SetTestEnv("KZ_TEST_SET", "1000:1=1000,1000:9=5,1050:0=3,1000:2=-4");
  LoadScriptTestSeams();
  EXPECT_TRUE(ScriptTestSeamsBeforeScripts(0));
  EXPECT_EQ(GetIntElement(1000, 1), 1000);
  EXPECT_EQ(GetIntElement(1000, 2), -4);
  EXPECT_EQ(g_VariableTable[1050].type, kVarUndeclared);
  // The script changes it; a later frame does not set it again.
  SetNumberElement(1000, 1, 7);
  ScriptTestSeamsBeforeScripts(16);
  EXPECT_EQ(GetIntElement(1000, 1), 7);
}

TEST_F(ScriptTestSeamsTest, WatchRecordsEachChangeOnce) {
  SetTestEnv("KZ_TEST_WATCH", "1000:0,1001:1,1000:7");
  LoadScriptTestSeams();
  const char* line = "\x82\xA0\x82\xA2";  // Shift-JIS text is recorded as its bytes
  for (uint64_t frame = 1; frame <= 6; ++frame) {
    ScriptTestSeamsBeforeScripts((uint32_t)frame * 16);
    if (frame == 3) SetNumberElement(1000, 0, 42);
    if (frame == 5) SetStringElement(1001, 1, line);
    ScriptTestSeamsAfterScripts(frame);
  }
  auto w = Records("watch");
  ASSERT_EQ(w.size(), 4u) << DescribeRecords(w);
  struct Want {
    const char* caption;
    std::string text;
    int64_t frame;
  } want[] = {{"1000:0", "0", 1}, {"1001:1", "", 1}, {"1000:0", "42", 3}, {"1001:1", line, 5}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(w[i].caption, want[i].caption);
    EXPECT_EQ(w[i].text, want[i].text);
    EXPECT_EQ(w[i].code, want[i].frame);
  }
}

TEST_F(ScriptTestSeamsTest, PauseHoldsUntilResumedAndFiresOnce) {
  SetTestEnv("KZ_TEST_PAUSE", "1000:0=2,1000:3=9");
  LoadScriptTestSeams();
  // A resume that came before the pause does not release it.
  ResumeScriptTestSeams();
  std::vector<int> ran;
  for (uint64_t frame = 1; frame <= 12; ++frame) {
    bool run = ScriptTestSeamsBeforeScripts((uint32_t)frame * 16);
    if (run) {
      ran.push_back((int)frame);
      SetNumberElement(1000, 0, GetIntElement(1000, 0) + 1);
    }
    ScriptTestSeamsAfterScripts(frame);
    if (frame == 5) ResumeScriptTestSeams();
  }
  // Paused after frame 2's pass (value 2), resumed at frame 6; reaching 2
  // again never happens, and the value only grows, so it fires once.
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 6, 7, 8, 9, 10, 11, 12}));
  auto p = Records("paused");
  ASSERT_EQ(p.size(), 1u) << DescribeRecords(p);
  EXPECT_EQ(p[0].caption, "1000:0");
  EXPECT_EQ(p[0].text, "2");
  EXPECT_EQ(p[0].code, 2);
}

TEST_F(ScriptTestSeamsTest, SoakRecordsCountersAndTheLongestGap) {
  SetTestEnv("KZ_TEST_SOAK", "4");
  LoadScriptTestSeams();
  g_VmHost.readProcessCounters = [](ProcessCounters* c) {
    c->privateBytes = 5000000000ull;  // past 32 bits
    c->handles = 77;
  };
  // Each frame's scripts stop at a line of their own; frame 9 names none.
  static uint64_t s_frame;
  ScriptPositionFn savedHook = g_CoreHost.scriptPosition;
  g_CoreHost.scriptPosition = [](const char** file, int32_t* line) {
    *file = "game.kzs";
    *line = (int32_t)s_frame * 10;
    return s_frame != 9;
  };
  uint32_t now = 0;
  uint64_t wallBefore = (uint64_t)time(nullptr) * 1000;
  for (uint64_t frame = 1; frame <= 12; ++frame) {
    // The gap measured as frame F starts is the time frame F-1 took; the
    // first frame's 400 is kept apart from the longest.
    now += frame == 2 ? 400 : frame == 3 ? 150 : (frame == 6 ? 40 : (frame == 10 ? 30 : 2));
    ScriptTestSeamsBeforeScripts(now);
    s_frame = frame;
    ScriptTestSeamsAfterScripts(frame);
  }
  g_CoreHost.scriptPosition = savedHook;
  auto s = Records("soak");
  ASSERT_EQ(s.size(), 3u) << DescribeRecords(s);
  EXPECT_EQ(s[0].text, "frame=4 private=5000000000 handles=77 longest_ms=150 longest_frame=2 first_ms=400 "
            "longest_at=game.kzs:20");
  // The interval starts again after each record.
  EXPECT_EQ(s[1].text, "frame=8 private=5000000000 handles=77 longest_ms=40 longest_frame=5 first_ms=400 "
            "longest_at=game.kzs:50");
  EXPECT_EQ(s[2].text, "frame=12 private=5000000000 handles=77 longest_ms=30 longest_frame=9 first_ms=400 "
            "longest_at=-");
  // After each, the three slowest of its frames, slowest first (a tie in
  // the order the frames came), each with its start on the calendar clock.
  uint64_t wallAfter = (uint64_t)time(nullptr) * 1000 + 1000;
  auto slow = Records("soak-slow");
  const char* want[] = {"frame=2 ms=150 at=game.kzs:20", "frame=3 ms=2 at=game.kzs:30",
                        "frame=5 ms=40 at=game.kzs:50",  "frame=4 ms=2 at=game.kzs:40",
                        "frame=6 ms=2 at=game.kzs:60",   "frame=9 ms=30 at=-",
                        "frame=8 ms=2 at=game.kzs:80",   "frame=10 ms=2 at=game.kzs:100"};
  ASSERT_EQ(slow.size(), std::size(want)) << DescribeRecords(slow);
  for (size_t i = 0; i < slow.size(); ++i) {
    std::string text = slow[i].text;
    size_t wall = text.find(" wall_ms="), at = text.find(" at=");
    ASSERT_TRUE(wall != std::string::npos && at != std::string::npos && wall < at) << text;
    uint64_t wallMs = std::stoull(text.substr(wall + 9, at - wall - 9));
    EXPECT_GE(wallMs, wallBefore) << text;
    EXPECT_LE(wallMs, wallAfter) << text;
    EXPECT_EQ(text.substr(0, wall) + text.substr(at), want[i]);
  }
  // The soak-slow records of a window come after its soak record.
  auto all = ReadTestLog(log_);
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0].kind, "soak");
  EXPECT_EQ(all[1].kind, "soak-slow");
}

TEST_F(ScriptTestSeamsTest, RoundRecordsSampleTheCountersEachTimeTheCounterMoves) {
  // Only changes after the first value count: the start is not a round's end.
  SetTestEnv("KZ_TEST_SOAK_ROUND", "1000:1");
  LoadScriptTestSeams();
  static uint64_t s_private;
  g_VmHost.readProcessCounters = [](ProcessCounters* c) {
    c->privateBytes = s_private;
    c->handles = 66;
  };
  const int64_t counter[] = {0, 0, 1, 1, 1, 2, 2, 5, 5};
  for (uint64_t frame = 1; frame <= 9; ++frame) {
    s_private = 40000000 + frame;
    ScriptTestSeamsBeforeScripts((uint32_t)frame);
    SetNumberElement(1000, 1, counter[frame - 1]);
    ScriptTestSeamsAfterScripts(frame);
  }
  auto r = Records("soak-round");
  ASSERT_EQ(r.size(), 3u) << DescribeRecords(r);
  EXPECT_EQ(r[0].text, "round=1 frame=3 private=40000003 handles=66");
  EXPECT_EQ(r[1].text, "round=2 frame=6 private=40000006 handles=66");
  EXPECT_EQ(r[2].text, "round=5 frame=8 private=40000008 handles=66");
  EXPECT_TRUE(Records("soak").empty());
}

TEST_F(ScriptTestSeamsTest, NothingWithoutTheTestLog) {
  SetTestEnv("KZ_TEST_LOG", nullptr);
  TestLogReset();
  SetTestEnv("KZ_TEST_SET", "1000:0=5");
  SetTestEnv("KZ_TEST_PAUSE", "1000:0=0");
  SetTestEnv("KZ_TEST_SOAK", "1");
  SetTestEnv("KZ_TEST_SOAK_ROUND", "1000:1");
  LoadScriptTestSeams();
  for (uint64_t frame = 1; frame <= 3; ++frame) {
    SetNumberElement(1000, 1, (int64_t)frame);
    EXPECT_TRUE(ScriptTestSeamsBeforeScripts(0));
    ScriptTestSeamsAfterScripts(frame);
  }
  EXPECT_EQ(GetIntElement(1000, 0), 0);
  EXPECT_TRUE(ReadTestLog(log_).empty());
}

}  // namespace
