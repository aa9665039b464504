// Declarations and assignment over whole compiled programs: sizes and
// their limits, conversions, operators on every variable type, the string
// append limit, whole-variable targets and the writable system variables.
#include <gtest/gtest.h>
#include "core/window_events.h"
#include "flow_test_program.h"
#include "vm/declare_assign.h"
#include "engine_fixture.h"

namespace {

KzbinInstruction Dim(uint8_t slot, const std::string& var, const std::string& init, uint8_t type = 1) {
  return FlowIns(slot, {MakeArg(0, var), MakeArg(1, init, type)});
}

// Adds the indirect system variables 50 (int), 51 (float), 52 (string)
// and the layer base path 128.
KzbinProgram DeclareProgram(std::vector<KzbinInstruction> code) {
  KzbinProgram p = FlowProgram(std::move(code));
  int8_t types[] = {1, 2, 3};
  for (int k = 0; k < 3; ++k) {
    KzbinDeclaration d;
    d.variable = (uint16_t)(50 + k);
    d.type = (uint8_t)types[k];
    d.dims = {1};
    p.declarations.push_back(d);
  }
  KzbinDeclaration d;
  d.variable = 128;
  d.type = 3;
  p.declarations.push_back(d);
  return p;
}

class DeclareAssignTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetVmFloor();
    ResetCoreFloor();
  }
  // Runs code to its end (an exit appended) and gives the last report.
  uint32_t Run(std::vector<KzbinInstruction> code) {
    code.push_back(ExitIns());
    EXPECT_EQ(StartProgram(DeclareProgram(std::move(code))), 0);
    RunPasses(2);
    return g_LastReportCode;
  }
  const VariableRecord& Var(uint32_t v) { return g_VariableTable[v]; }
};

// Sizes up to 4,000,000 elements; one more is refused and leaves the
// variable as it was declared before.
TEST_F(DeclareAssignTest, DeclarationSizes) {
  EXPECT_EQ(Run({Dim(50, "v1010[2000, 2000]", "3")}), 0u);
  EXPECT_EQ(Var(1010).elementCount, 4000000);
  EXPECT_EQ(Var(1010).ints[3999999], 3);

  EXPECT_EQ(Run({Dim(50, "v1010[2, 3]", "4"), Dim(50, "v1010[2001, 2000]", "1"), LetIns("v1011", 0, "v1010[1, 2]")}),
            101100u);
  EXPECT_EQ(Var(1010).dimCount, 2);
  EXPECT_EQ(Var(1010).dims[0], 2u);
  EXPECT_EQ(Var(1010).dims[1], 3u);
  EXPECT_EQ(Var(1010).elementCount, 6);
  // Nine sizes, a variable past the table (N = 1100) and a size of 0.
  EXPECT_EQ(Run({Dim(50, "v1010[1,1,1,1,1,1,1,1,1]", "0")}), 107020u);
  EXPECT_EQ(Var(1010).type, kVarUndeclared);
  EXPECT_EQ(Run({Dim(50, "v1200[2]", "0")}), 108010u);
  EXPECT_EQ(Run({Dim(50, "v1010[0]", "0")}), 101110u);
}

// Re-declaring replaces every element; float declarations take integer
// arithmetic from a type-1 expression, float assignment always floats.
TEST_F(DeclareAssignTest, DeclarationValues) {
  EXPECT_EQ(Run({Dim(50, "v1010[4]", "1"), LetIns("v1010[2]", 0, "9"), Dim(50, "v1010[2, 5]", "6"),
                 Dim(25, "v1011", "7 / 2"), Dim(25, "v1012[3]", "0"), LetIns("v1012[1]", 0, "7 / 2"),
                 Dim(92, "v1013[3]", "\"x\" + str(1 + 2)", 3), Dim(92, "v1014", "5", 3), Dim(50, "v999", "4")}),
            0u);
  EXPECT_EQ(Var(1010).elementCount, 10);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(Var(1010).ints[k], 6);
  EXPECT_DOUBLE_EQ(Var(1011).doubles[0], 3.0);
  EXPECT_DOUBLE_EQ(Var(1012).doubles[1], 3.5);
  EXPECT_STREQ(Var(1013).strings[2], "x3");
  EXPECT_STREQ(Var(1014).strings[0], "");  // a number gives no text
  EXPECT_EQ(Var(999).ints[0], 4);          // numbers below 1000 may be declared too
}

// Element assignment: conversions, the integer operators with a zero
// divisor, float operators, and a text into a number variable.
TEST_F(DeclareAssignTest, ElementOperators) {
  EXPECT_EQ(Run({LetIns("v1000[0]", 0, "2.9"), LetIns("v1000[1]", 0, "-2.9"), LetIns("v1000[2]", 0, "2.9", 2),
                 LetIns("v1000[3]", 0, "7"), LetIns("v1000[3]", 4, "0"), LetIns("v1000[4]", 0, "7"),
                 LetIns("v1000[4]", 5, "0"), LetIns("v1000[5]", 0, "12"), LetIns("v1000[5]", 5, "5"),
                 LetIns("v1000[5]", 8, "3"), LetIns("v1000[6]", 0, "6"), LetIns("v1000[6]", 6, "3"),
                 LetIns("v1000[6]", 7, "8"), LetIns("v1000[7]", 3, "5"), LetIns("v1000[9]", 2, "4"),
                 LetIns("v1002", 0, "7 / 2"), LetIns("v1002", 5, "0.5", 2)}),
            0u);
  const int64_t* v = Var(1000).ints;
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(v[1], -2);
  EXPECT_EQ(v[2], 2);
  EXPECT_EQ(v[3], 7);  // /= 0 leaves it
  EXPECT_EQ(v[4], 7);  // %= 0 too
  EXPECT_EQ(v[5], 1);  // 12 % 5 = 2, ^ 3
  EXPECT_EQ(v[6], 10);
  EXPECT_EQ(v[7], 0);
  EXPECT_EQ(v[9], -4);
  EXPECT_DOUBLE_EQ(Var(1002).doubles[0], 3.5);  // %= 0.5: the divisor truncates to 0
  EXPECT_EQ(Run({LetIns("v1000[0]", 0, "\"abc\"", 3)}), 101140u);
  EXPECT_EQ(Run({LetIns("@v1000", 0, "\"abc\"", 3)}), 101140u);
  EXPECT_EQ(Run({LetIns("v1003[0]", 2, "\"a\"", 3)}), 101140u);
}

// A plain scalar target ("vN") with integer arithmetic takes a shorter
// way than an element target ("vN[0]"); both must give the same results,
// wrapping and division by zero included, and the same reports.
TEST_F(DeclareAssignTest, ScalarTargetsMatchElementTargets) {
  const char* values[] = {"7", "v1004 * 2 + 1", "0 - 9", "-(3)", "9223372036854775807 + v1004", "v1002 * 4",
                          "v1003[0]", "raw{42 01 00}"};
  for (uint8_t op : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
    for (const char* value : values) {
      uint32_t expected = value[0] == 'v' && value[4] == '3' ? 101140u : value[0] == 'r' ? 900030u : 0u;
      EXPECT_EQ(Run({Dim(50, "v1010", "40"), LetIns("v1010", op, value)}), expected) << (int)op << " " << value;
      int64_t scalar = Var(1010).ints[0];
      EXPECT_EQ(Run({Dim(50, "v1010[1]", "40"), LetIns("v1010[0]", op, value)}), expected) << (int)op << " " << value;
      EXPECT_EQ(scalar, Var(1010).ints[0]) << (int)op << " " << value;
    }
  }
  EXPECT_EQ(Run({Dim(50, "v1010", "1"), LetIns("v1010", 0, "v1004 * 3 - 1")}), 0u);
  EXPECT_EQ(Var(1010).ints[0], 230);
}

// Every arrangement of the prepared integer assignments (one operand, one
// operation, two operations either way round, longer ones), each operation,
// literals of every width and wrapping: run twice in a loop (the first run
// binds the storage, the second runs bound) with a scalar target, they
// must give what the evaluator gives for the same value into an element.
TEST_F(DeclareAssignTest, PreparedArithmeticMatchesTheEvaluator) {
  const char* values[] = {"v1011", "v1011 + v1012", "v1011 - 4", "v1011 * v1012", "(v1011 + v1012) * v1013",
                          "(v1011 - 2) - v1013", "v1011 * v1012 + v1013", "v1011 + v1012 * v1013",
                          "v1011 - v1012 * v1013", "v1011 - (v1012 - v1013)", "v1011 * (v1012 - 9)",
                          "v1011 + v1012 + v1013 + 100000", "v1011 * v1012 - v1013 * 40000 + 9000000000",
                          "9223372036854775807 + v1011 * 2", "v1011 - 300 * v1013 * v1012", "-5"};
  for (uint8_t op : {0, 1, 2, 3}) {
    for (const char* value : values) {
      int64_t results[2];
      for (int element = 0; element < 2; ++element) {
        const char* target = element ? "v1010[0]" : "v1010";
        EXPECT_EQ(Run({Dim(50, element ? "v1010[1]" : "v1010", "40"), Dim(50, "v1011", "6"), Dim(50, "v1012", "-7"),
                       Dim(50, "v1013", "3"), LoopIns("2", 6), LetIns(target, op, value), FlowIns(58)}),
                  0u)
            << (int)op << " " << value;
        results[element] = Var(1010).ints[0];
      }
      EXPECT_EQ(results[0], results[1]) << (int)op << " " << value;
    }
  }
}

// A scalar assignment run again after its variables were re-declared
// (another type, another size, new storage) must see the new declaration:
// the second run of the instruction reuses what the first one worked out,
// the third follows the re-declaration. Element targets take the general
// way throughout and give the same values and reports.
TEST_F(DeclareAssignTest, RedeclarationBetweenRuns) {
  struct Case {
    KzbinInstruction declaration;
    uint32_t report;
    const char* element0;
  } cases[] = {
      {Dim(25, "v1011", "2.5"), 0, "19"},           // source becomes a float, read truncated
      {Dim(50, "v1011[4]", "-1"), 0, "13"},         // source gets new storage
      {Dim(50, "v1010[3]", "100"), 0, "107"},       // target gets new storage
      {Dim(25, "v1010", "0.5", 2), 0, "7.5"},       // target becomes a float: float arithmetic
      {Dim(92, "v1010", "\"s\"", 3), 0, "s"},       // target becomes a string: a number appends nothing
      {Dim(92, "v1011", "\"x\"", 3), 0, "15"},      // source becomes a string: its number slot is 0
      {Dim(50, "v1010[0]", "1"), 101110, "14"},     // a refused size
  };
  auto element0 = [&](uint32_t var) {
    const VariableRecord& v = Var(var);
    char text[64];
    if (v.type == kVarInt) snprintf(text, sizeof text, "%lld", (long long)v.ints[0]);
    if (v.type == kVarFloat) snprintf(text, sizeof text, "%g", v.doubles[0]);
    if (v.type == kVarString) snprintf(text, sizeof text, "%s", v.strings[0]);
    return std::string(v.type == kVarUndeclared ? "undeclared" : text);
  };
  for (const Case& c : cases) {
    for (const char* target : {"v1010", "v1010[0]"}) {
      // v1010 = 0, v1011 = 3; three times v1010 += v1011 * 2 + 1, the
      // declaration after the second time.
      uint32_t report = Run({Dim(50, target[5] ? "v1010[1]" : "v1010", "0"), Dim(50, "v1011", "3"),
                             Dim(50, "v1012[1]", "0"), LoopIns("3", 9), LetIns(target, 1, "v1011 * 2 + 1"),
                             LetIns("v1012[0]", 1, "1"), IfIns("v1012[0] == 2", 0, 8), c.declaration, FlowIns(48),
                             FlowIns(58)});
      EXPECT_EQ(report, c.report) << target << " " << c.element0;
      EXPECT_EQ(element0(1010), c.element0) << target;
      ShutdownScriptVM();
      ResetCoreFloor();
    }
  }
}

// String = and +=; += whose result would not fit 4096 bytes leaves the
// element as it was, however short the expression that gave the text.
TEST_F(DeclareAssignTest, StringAppendLimit) {
  std::string a(3000, 'a'), b(3000, 'b'), c(2000, 'c'), d(2095, 'd');
  EXPECT_EQ(Run({LetIns("v1003[0]", 0, "\"" + a + "\"", 3), LetIns("v1003[1]", 0, "\"" + b + "\"", 3),
                 LetIns("v1003[0]", 1, "v1003[1]", 3), LetIns("v1003[2]", 0, "\"" + c + "\"", 3),
                 LetIns("v1003[2]", 1, "\"" + d + "\"", 3), LetIns("v1003[3]", 1, "\"" + d + "\"", 3),
                 LetIns("v1003[3]", 1, "\"xy\"", 3)}),
            0u);
  EXPECT_EQ(strlen(Var(1003).strings[0]), 3000u);
  EXPECT_EQ(Var(1003).strings[0][2999], 'a');
  EXPECT_EQ(strlen(Var(1003).strings[2]), 4095u);
  EXPECT_EQ(Var(1003).strings[2][4094], 'd');
  EXPECT_EQ(std::string(Var(1003).strings[3]), "abcd" + d + "xy");
}

// A whole-variable target ('v') sets every element and keeps the sizes.
TEST_F(DeclareAssignTest, WholeVariableTargets) {
  EXPECT_EQ(Run({LetIns("@v1001", 1, "7"), LetIns("@v1003", 0, "\"q\"", 3), LetIns("@v1002", 0, "1.25", 2)}), 0u);
  EXPECT_EQ(Var(1001).dimCount, 3);
  EXPECT_EQ(Var(1001).elementCount, 24);
  for (int k = 0; k < 24; ++k) EXPECT_EQ(Var(1001).ints[k], 7);
  for (int k = 0; k < 4; ++k) EXPECT_STREQ(Var(1003).strings[k], "q");
  EXPECT_DOUBLE_EQ(Var(1002).doubles[0], 1.25);
}

// System variables: the indirect ones by reference value, a read-only one, a base path and its length limit.
TEST_F(DeclareAssignTest, SystemVariables) {
  EXPECT_EQ(Run({LetIns("v50[`v1000[3]]", 0, "9"), LetIns("v50[`v1000[3]]", 1, "1"), LetIns("v51[`v1002]", 0, "0.5", 2),
                 LetIns("v52[`v1003[2]]", 0, "\"zz\"", 3), LetIns("v128", 0, "\"layers/\"", 3),
                 LetIns("v128", 0, "\"" + std::string(300, 'p') + "\"", 3)}),
            0u);
  EXPECT_EQ(Var(1000).ints[3], 10);
  EXPECT_DOUBLE_EQ(Var(1002).doubles[0], 0.5);
  EXPECT_STREQ(Var(1003).strings[2], "zz");
  EXPECT_STREQ(g_LayerBasePath, "layers/");
  g_LayerBasePath[0] = 0;
  // Reading 50-52 makes the referenced element the target, so that it is
  // assigned by its own type; a reference naming no script variable is
  // refused.
  EXPECT_EQ(Run({LetIns("v50[`v1002]", 0, "1")}), 0u);
  EXPECT_DOUBLE_EQ(Var(1002).doubles[0], 1.0);
  EXPECT_EQ(Run({LetIns("v52[`v1000[0]]", 0, "\"a\"", 3)}), 101140u);
  EXPECT_EQ(Run({LetIns("v50[5]", 0, "1")}), 108230u);
  EXPECT_EQ(Run({LetIns("v51[5]", 0, "1")}), 108230u);
  EXPECT_EQ(Run({LetIns("v110", 0, "1")}), 101150u);
}

// Key writes go to the input module with the key code
// they address; joysticks outside 0..15 address nothing.
TEST_F(DeclareAssignTest, InputVariableWrites) {
  static std::vector<std::vector<int64_t>> writes;
  writes.clear();
  g_VmHost.inputVariableWrite = [](int kind, int32_t index, int64_t value) { writes.push_back({kind, index, value}); };
  KzbinProgram p = DeclareProgram({LetIns("v117", 0, "0x1FF"), LetIns("v147", 0, "5"), LetIns("v277[2]", 0, "-1"),
                                   LetIns("v280[33]", 0, "1"), LetIns("v277[16]", 0, "1"), LetIns("v409", 0, "1"),
                                   ExitIns()});
  for (int v : {117, 147, 277, 280, 409}) {
    KzbinDeclaration d;
    d.variable = (uint16_t)v;
    d.dims = {(v == 277 || v == 280) ? 512u : 1u};
    p.declarations.push_back(d);
  }
  p.keyCodes[0] = 65;
  p.keyCodes[128] = 200;
  ASSERT_EQ(StartProgram(p), 0);
  RunPasses(2);
  g_VmHost.inputVariableWrite = nullptr;
  EXPECT_EQ(g_LastReportCode, 0u);
  // The window event is no key: it is stored where the window procedure
  // keeps it, as its low byte.
  EXPECT_EQ(g_MaximiseEvent, 0xFF);
  g_MaximiseEvent = 0;
  std::vector<std::vector<int64_t>> expected = {{kWriteHoldCounter, 65, 5},
                                                {kWriteHoldCounter, 384 + 72 + 1, -1},
                                                {kWriteHoldCounter, 388 + 36 + 1, 1},
                                                {kWriteKeyState, 200, 1}};
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(HoldCounterValue(0, -3), -3);
  EXPECT_EQ(HoldCounterValue(0, 3), 0);
  EXPECT_EQ(HoldCounterValue(1, 3), 3);
}

}  // namespace
