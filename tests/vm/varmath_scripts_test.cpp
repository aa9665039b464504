// The variable operation, variable info and math commands run in process
// over the fixture reader: the scripts of tests/e2e/scripts that the
// end-to-end test gives the real program, then one short script per
// numbered error, the message boxes of the array operations, and the
// refused resize that must keep the old storage.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/clock.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"
#include "vm/table_files.h"
#include "vm/var_commands.h"
#include "report_recorder.h"
#include "vm_fixture.h"

namespace {

std::string ReadScript(const std::string& name) {
  return ReadFileBytes(SourceDir() + "/tests/e2e/scripts/" + name);
}

class VarMathScripts : public ::testing::Test {
 protected:
  // Assembles prelude + body, runs it up to 50 frames with its boxes
  // recorded; false when it does not assemble.
  bool RunScript(const std::string& body, std::string* error) {
    KzbinProgram p;
    if (!AssembleText(ReadScript("varmath_prelude.qxa") + body, &p, error)) return false;
    ReportRecorder recorder(ReportRecorder::kBoxesOnly);  // the run's boxes only
    int started = StartProgram(p);
    if (started == 0) RunFrames(50);
    boxes_ = recorder.BoxTexts();
    if (started != 0) *error = "start";
    return started == 0;
  }
  const std::vector<std::string>& Boxes() const { return boxes_; }
  void SetUp() override {
    now_ = 5000;
    g_TestClock = &now_;
  }
  void TearDown() override {
    g_TestClock = nullptr;
    ResetVmFloor();
    ResetCoreFloor();
  }
  uint32_t now_ = 0;
  std::vector<std::string> boxes_;  // the last run's boxes
};

TEST_F(VarMathScripts, MainPathsRunToTheirExit) {
  for (const char* file : {"var_operation.qxa", "var_info.qxa", "math_function.qxa"}) {
    std::string error;
    std::string body = ReadScript(file);
    ASSERT_FALSE(body.empty()) << file;
    ASSERT_TRUE(RunScript(body, &error)) << file << ": " << error;
    EXPECT_EQ(g_StopFlag, 1) << file << " did not end";
    EXPECT_EQ(g_LastReportCode, 0u) << file;
    EXPECT_TRUE(Boxes().empty()) << file;
  }
}

struct ErrorCase {
  const char* line;  // one instruction after the set-up lines
  uint32_t report;
};

TEST_F(VarMathScripts, EachNumberedErrorEndsTheRun) {
  const char* setup =
      "script 0 \"e.kzs\"\n"
      "label SYSTEM_START\n"
      "let v1003[0] = s: \"a\\x82\\xA0b\"\n"
      "let v1003[1] = s: \"\"\n";
  const ErrorCase cases[] = {
      {"cmd 102 ; 0 i : v1000[0] ; 1 i : v1002[0] ; 6 i : 1", 108200},
      {"cmd 102 ; 0 i : v1003[0] ; 1 i : v1003[2] ; 6 i : 1", 108200},
      {"cmd 102 ; 0 i : v1003[0] ; 1 i : v1000[0] ; 6 i : 1", 108210},  // a two-byte character
      {"let v1003[2] = s: \"0X1\"\ncmd 102 ; 0 i : v1003[2] ; 1 i : v1000[0] ; 6 i : 1", 108210},
      {"cmd 102 ; 0 i : v1000[0] ; 1 i : v1003[2] ; 3 i : 1", 108220},
      {"cmd 102 ; 0 i : v1003[0] ; 1 i : v1000[2] ; 7 i : 1", 108220},
      {"cmd 102 ; 0 i : v1000[0] ; 11 i : 1", 108220},
      {"cmd 102 ; 0 i : v1003[0] ; 1 i : v1003[2] ; 3 i : 1 ; 4 i : 4 ; 5 i : 1", 120010},
      {"cmd 102 ; 0 i : v1003[0] ; 1 i : v1003[2] ; 3 i : 1 ; 4 i : 3 ; 5 i : 2", 120020},
      {"cmd 102 ; 0 i : v1003[0] ; 1 i : v1003[2] ; 2 i : 1 ; 4 i : 4 ; 5 i : 1", 120110},
      {"cmd 102 ; 0 i : v1003[1] ; 2 i : 1 ; 4 i : 1 ; 5 i : 1", 120120},
      {"cmd 102 ; 0 i : v1001[0] ; 13 i : 4000001", 101100},
      {"cmd 102 ; 0 i : v1001[0] ; 13 i x=3 : 2147483648", 101100},  // wraps on 32 bits times 8
      {"cmd 103 ; 0 i : v1003[1] ; 1 i : v1000[0] ; 3 i : 1", 101450},
      {"cmd 103 ; 0 i : v1000[0] ; 1 i : v1000[1] ; 13 i : 1", 108220},
      {"cmd 103 ; 0 i : v1000[0] ; 1 i : v1003[2] ; 2 i : 1", 101140},
      {"cmd 60 ; 0 i : v1003[2] ; 1 i : 1 ; 14 i : 1", 101140},
      // A literal where an element is expected names no variable.
      {"cmd 102 ; 0 i : 5 ; 1 i : v1003[2] ; 3 i : 1", 108220},
      {"let v1003[2] = s: \"abc\"\ncmd 102 ; 0 i : v1003[2] ; 1 i : 5 ; 7 i : 1", 108220},
  };
  for (const ErrorCase& c : cases) {
    std::string error;
    ASSERT_TRUE(RunScript(std::string(setup) + c.line + "\nexit 0\n", &error)) << c.line << ": " << error;
    EXPECT_EQ(g_LastReportCode, c.report) << c.line;
    EXPECT_EQ(g_StopFlag, 1) << c.line;
  }
}

TEST_F(VarMathScripts, RefusedResizeKeepsTheOldArray) {
  std::string error;
  ASSERT_TRUE(RunScript("script 0 \"r.kzs\"\nlabel SYSTEM_START\nlet v1001[3] = 44\n"
                        "cmd 102 ; 0 i : v1001[0] ; 13 i : 4000001\nexit 0\n",
                        &error))
      << error;
  EXPECT_EQ(g_LastReportCode, 101100u);
  const VariableRecord* v = FindVariable(1001);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->dims[0], 4u);
  EXPECT_EQ(v->elementCount, 4);
  EXPECT_EQ(v->ints[3], 44);
  // The largest size is taken; storage and sizes move together.
  ResetCoreFloor();
  EXPECT_EQ(ResizeArray1D(1001, 4000000), 0);
  EXPECT_EQ(v->elementCount, 4000000);
  EXPECT_EQ(v->ints[3], 44);
  EXPECT_EQ(v->ints[3999999], 0);
  EXPECT_EQ(ResizeArray1D(1001, 2), 0);
  EXPECT_EQ(v->elementCount, 2);
}

struct BoxCase {
  const char* line;
  const char* text;
};

TEST_F(VarMathScripts, ArrayOperationsOnTheWrongShapeShowTheirBoxes) {
  const BoxCase cases[] = {
      {"cmd 102 ; 0 i : v1006[0, 0] ; 13 i : 3", "配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。"},
      {"cmd 102 ; 0 i : v1007 ; 14 i : 0", "配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。"},
      {"cmd 102 ; 0 i : v1006[0, 0] ; 15 i : 0", "配列削除処理をしようとしましたが、この変数は１次元配列ではありません。"},
      {"cmd 102 ; 0 i : v1001[0] ; 13 i : 0", "変更後の配列サイズが不正です。"},
      {"cmd 102 ; 0 i : v1001[0] ; 13 i x=2 : 4", "変更後の配列サイズが不正です。"},
  };
  for (const BoxCase& c : cases) {
    std::string error;
    ASSERT_TRUE(RunScript(std::string("script 0 \"b.kzs\"\nlabel SYSTEM_START\n") + c.line + "\nexit 0\n", &error))
        << error;
    ASSERT_EQ(Boxes().size(), 1u) << c.line;
    EXPECT_EQ(Boxes()[0], c.text) << c.line;
    // The box ends the turn only: the script still reaches its exit.
    EXPECT_EQ(g_StopFlag, 1) << c.line;
    EXPECT_EQ(g_LastReportCode, 0u) << c.line;
  }
}

// A negative insert or delete position has no element to work at: nothing
// changes (reading element -1 would be outside the array).
TEST_F(VarMathScripts, NegativePositionsChangeNothing) {
  std::string error;
  ASSERT_TRUE(RunScript("script 0 \"n.kzs\"\nlabel SYSTEM_START\nlet v1001[0] = 1\nlet v1001[3] = 4\n"
                        "cmd 102 ; 0 i : v1001[0] ; 14 i : -1\ncmd 102 ; 0 i : v1001[0] ; 15 i : -2\n"
                        "let v1004[0] = s: \"k\"\ncmd 102 ; 0 i : v1004[0] ; 14 i : -1\nexit 0\n",
                        &error))
      << error;
  EXPECT_EQ(g_StopFlag, 1);
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(GetIntElement(1001, 0), 1);
  EXPECT_EQ(GetIntElement(1001, 3), 4);
  EXPECT_STREQ(GetStringElement(1004, 0), "k");
}

}  // namespace

namespace {

// A declaration naming a variable past the table ends the walk with 900070;
// the declarations before it are already back at their initial values.
TEST_F(VarMathScripts, ReinitialiseStopsAtAVariablePastTheTable) {
  std::string error;
  ASSERT_TRUE(RunScript("script 0 \"i.kzs\"\nlabel SYSTEM_START\nlet v1040 = 50\nlet v1042 = 70\nwait 1000\n", &error))
      << error;
  ASSERT_EQ(GetIntElement(1040, 0), 50);
  uint32_t count = g_VariableCount;
  g_VariableCount = 1041;  // v1041 and later now lie past the table
  ResetCoreFloor();
  EXPECT_EQ(ReinitGlobalVariables(-1, 0xF, 0xF, 0xF), -1);
  EXPECT_EQ(g_LastReportCode, 900070u);
  g_VariableCount = count;
  EXPECT_EQ(GetIntElement(1040, 0), 5);
  EXPECT_EQ(GetIntElement(1042, 0), 70);
  // Any scope other than -1 selects nothing.
  ResetCoreFloor();
  EXPECT_EQ(ReinitGlobalVariables(0, 0xF, 0xF, 0xF), 0);
  EXPECT_EQ(GetIntElement(1042, 0), 70);
}

}  // namespace

namespace {

// A full-width copy is up to twice its source: a text longer than half an
// element's room is converted whole and cut at the last whole character.
TEST_F(VarMathScripts, WidthConversionOfALongTextIsCutAtACharacter) {
  KzbinProgram p;
  std::string error;
  ASSERT_TRUE(AssembleText(ReadScript("varmath_prelude.qxa") +
                               "script 0 \"w.kzs\"\nlabel SYSTEM_START\nwait 2\n"
                               "cmd 102 ; 0 i : v1007 ; 1 i : v1003[0] ; 11 i : 1\n"
                               "cmd 102 ; 0 i : v1003[0] ; 1 i : v1003[1] ; 12 i : 1\nexit 0\n",
                           &p, &error))
      << error;
  ASSERT_EQ(StartProgram(p), 0);
  RunPasses(1);
  ASSERT_EQ(g_StopFlag, 0);
  // One byte kept as it is, then 40000 letters that each become two bytes.
  std::string source = "\xC7" + std::string(40000, 'a');
  ASSERT_EQ(SetStringElement(1007, 0, source.c_str()), 0);
  RunPasses(10);
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(g_StopFlag, 1);
  const char* full = GetStringElement(1003, 0);
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(strlen(full), 65533u);  // 65534 would split the last letter
  EXPECT_EQ((unsigned char)full[0], 0xC7);
  EXPECT_EQ(std::string(full + 65531), "\x82\x81");
  const char* half = GetStringElement(1003, 1);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(std::string(half), "\xC7" + std::string(32766, 'a'));
}

}  // namespace
