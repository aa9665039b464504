// The expression evaluator over hand-written bytecode: literals, operators,
// string handling, conversions, indexing and references under each kind,
// and damaged bytecode that must end in a report instead of a bad access.
#include <gtest/gtest.h>
#include <cmath>
#include "vm_fixture.h"

namespace {

// Gives each test a freshly built script machine with a small set of known variables. Variables
// 1000 to 1003 hold values the expectations are computed from, so changing a size or a fill value
// here changes results in the tests below.
class EvaluatorTest : public ::testing::Test {
 protected:
  // Runs from shutdown to allocation to declaration: Declare writes into g_VariableTable, so the
  // table must be allocated first. Each call is wrapped in ASSERT_NO_FATAL_FAILURE because an
  // ASSERT inside a helper returns from that helper only.
  void SetUp() override {
    ShutdownScriptVM();
    ResetCoreFloor();
    // Mode 1 accepts variable opcodes. The label test further down switches to mode 0, where they
    // fail.
    InitExprOpcodeTable(1);
    InitEvalTables();
    InitAssignOpTables();
    // With 1101 entries the valid numbers are 0 to 1100. The case table relies on this: 1050 lies
    // inside but is undeclared, 5000 lies outside, and both must report 108010.
    ASSERT_EQ(AllocVariableTable(1101), 0);
    // Variables 50 to 52 have one element each and serve the cases that index them with a
    // reference. There v50[`v1000[3]] yields 3, the value of the element referred to.
    ASSERT_NO_FATAL_FAILURE(Declare(50, kVarInt, {1}));
    ASSERT_NO_FATAL_FAILURE(Declare(51, kVarFloat, {1}));
    ASSERT_NO_FATAL_FAILURE(Declare(52, kVarString, {1}));
    ASSERT_NO_FATAL_FAILURE(Declare(1000, kVarInt, {10}));
    for (int i = 0; i < 10; ++i) g_VariableTable[1000].ints[i] = i;
    ASSERT_NO_FATAL_FAILURE(Declare(1001, kVarInt, {2, 3, 4}));
    // The value shows the flat position, with the last dimension running fastest. For sizes 2, 3,
    // 4 the element [1, 2, 3] lies at 1*12 + 2*4 + 3 = 23 and so holds 123.
    for (int i = 0; i < 24; ++i) g_VariableTable[1001].ints[i] = 100 + i;
    ASSERT_NO_FATAL_FAILURE(Declare(1002, kVarFloat, {}));
    g_VariableTable[1002].doubles[0] = 2.5;
    ASSERT_NO_FATAL_FAILURE(Declare(1003, kVarString, {4}));
    SetStringElement(1003, 1, "xyz");
  }
  void TearDown() override { ShutdownScriptVM(); }

  // Sets the dimensions before calling the init function for the type. An empty list gives
  // dimCount 0, a plain variable that is still stored as element 0.
  static void Declare(uint32_t var, int8_t type, std::vector<uint32_t> dims) {
    VariableRecord& v = g_VariableTable[var];
    v.dimCount = (int8_t)dims.size();
    for (size_t k = 0; k < dims.size(); ++k) v.dims[k] = dims[k];
    if (type == kVarInt) { ASSERT_EQ(InitIntVariable(var, 0), 0); }
    if (type == kVarFloat) { ASSERT_EQ(InitFloatVariable(var, 0), 0); }
    if (type == kVarString) { ASSERT_EQ(InitStringVariable(var, "", 0), 0); }
  }
};

struct EvalCase {
  const char* expr;
  // Selects the evaluator call: 1 EvalToInt, 2 EvalToDouble, 3 EvalToString, 4 EvalToStringFloat.
  // Kinds 1 and 3 calculate in integers, 2 and 4 in doubles, so 7 / 2 gives 3 or 3.5.
  int kind;
  int64_t i;          // kinds 1 and 3
  double f;           // kinds 2 and 4
  const char* s;      // string result (kinds 3/4), null: numeric
  uint32_t error;     // expected report, 0 none
};

// Integer kinds truncate operands before the operator runs: v1002 holds 2.5, so v1002 * 2 is 4
// under kind 1 and 5.0 under kind 2. Division by zero gives 0 without a report, and % and & on
// doubles return the left operand. A reference packs the variable number into the high 32 bits and
// the element into the low 32.
const EvalCase kEvalCaseTable[] = {
    {"7 / 0", 1, 0, 0, nullptr, 0},
    {"7 / 0", 2, 0, 0.0, nullptr, 0},
    {"7 / 2", 1, 3, 0, nullptr, 0},
    {"7 / 2", 2, 0, 3.5, nullptr, 0},
    {"7 / 2", 3, 3, 0, nullptr, 0},
    {"7 / 2", 4, 0, 3.5, nullptr, 0},
    {"-7 % 3", 1, -1, 0, nullptr, 0},
    {"7.5 % 2.0", 2, 0, 7.5, nullptr, 0},
    {"2.9", 1, 2, 0, nullptr, 0},
    {"-2.9", 1, -2, 0, nullptr, 0},
    {"raw{46 08 00 00 00 00 00 00 00 F8 7F}", 1, INT64_MIN, 0, nullptr, 0},  // NaN truncated
    {"raw{4C 08 00 00 00 00 00 00 00 00 80} / -1", 1, INT64_MIN, 0, nullptr, 0},
    {"raw{4C 08 00 00 00 00 00 00 00 00 80} % -1", 1, 0, 0, nullptr, 0},
    {"6 & 3", 1, 2, 0, nullptr, 0},
    {"6 | 3", 1, 7, 0, nullptr, 0},
    {"6 ^ 3", 1, 5, 0, nullptr, 0},
    {"6.0 & 3.0", 2, 0, 6.0, nullptr, 0},
    {"2 && 0", 1, 0, 0, nullptr, 0},
    {"2.0 || 0.0", 2, 0, 1.0, nullptr, 0},
    {"3 >= 3", 1, 1, 0, nullptr, 0},
    {"3 < 3", 2, 0, 0.0, nullptr, 0},
    {"-(5)", 2, 0, -5.0, nullptr, 0},
    {"num(\"0x1F\")", 1, 31, 0, nullptr, 0},
    {"num(\"0xFFFFFFFFFFFFFFFF\")", 1, -1, 0, nullptr, 0},
    {"num(\"0x1Fz\")", 1, 31, 0, nullptr, 0},
    {"num(\"12a\")", 1, 0, 0, nullptr, 108210},
    {"num(\"0X1F\")", 1, 0, 0, nullptr, 108210},
    {"num(\"-12\")", 1, -12, 0, nullptr, 0},
    {"num(\"2.75\")", 1, 2, 0, nullptr, 0},
    {"num(\"2.75\")", 2, 0, 2.75, nullptr, 0},
    {"num(\"\")", 1, 0, 0, nullptr, 0},
    {"\"abc\" + \"def\"", 3, 0, 0, "abcdef", 0},
    {"\"ab\" == \"ab\"", 3, 1, 0, nullptr, 0},
    {"\"ab\" != \"ab\"", 3, 0, 0, nullptr, 0},
    {"\"a\" + 1", 3, 0, 0, nullptr, 160010},
    {"\"a\" == 1", 3, 0, 0, nullptr, 160010},
    {"str(-12)", 3, 0, 0, "-12", 0},
    {"str(1.5)", 4, 0, 0, "1.500000", 0},
    {"str(7 / 2)", 3, 0, 0, "3", 0},
    {"v1000[2] + 5", 1, 7, 0, nullptr, 0},
    {"v1000[2.9]", 2, 0, 2.0, nullptr, 0},
    {"v1001[1, 2, 3]", 1, 123, 0, nullptr, 0},
    {"v1001[1, 2, 4]", 1, 0, 0, nullptr, 107010},
    {"v1001[1, 3, 0]", 1, 0, 0, nullptr, 107010},
    {"v1000[10]", 1, 0, 0, nullptr, 107010},
    {"v1000[-1]", 1, 0, 0, nullptr, 107010},
    {"v1000[4294967296]", 1, 0, 0, nullptr, 107010},  // only the low 32 bits are 0
    {"v1000[\"a\"]", 1, 0, 0, nullptr, 160010},
    {"v1000[1,1,1,1,1,1,1,1,1]", 1, 0, 0, nullptr, 107020},
    {"v1001[1]", 1, 0, 0, nullptr, 107020},
    {"v1002 * 2", 2, 0, 5.0, nullptr, 0},
    {"v1002 * 2", 1, 4, 0, nullptr, 0},
    {"v1003[1] + \"!\"", 3, 0, 0, "xyz!", 0},
    {"`v1000[3]", 1, (int64_t)((1000ull << 32) + 3), 0, nullptr, 0},
    {"#v1000", 1, (int64_t)(1000ull << 32), 0, nullptr, 0},
    {"`v1000", 2, 0, (double)(1000ull << 32), nullptr, 0},
    {"v50[`v1000[3]]", 1, 3, 0, nullptr, 0},
    {"v51[`v1002]", 2, 0, 2.5, nullptr, 0},
    {"v52[`v1003[1]]", 3, 0, 0, "xyz", 0},
    {"v50[#v1001, 1, 2, 3]", 1, 123, 0, nullptr, 0},
    {"v50[#v1001, 1, 2]", 1, 0, 0, nullptr, 107020},
    {"v50[#v1001, 1, 2, 9]", 1, 0, 0, nullptr, 107010},
    {"v50[raw{4C 08 00 00 00 00 00 FF FF 00 00}, 0]", 1, 0, 0, nullptr, 108010},
    {"v5000", 1, 0, 0, nullptr, 108010},   // beyond the table
    {"v1050", 1, 0, 0, nullptr, 108010},   // never declared
    {"raw{FF 00 00}", 1, 0, 0, nullptr, 900030},
    {"raw{42 02 00 01}", 1, 0, 0, nullptr, 900030},  // operand runs past the end
    {"raw{42 00 00}", 1, 0, 0, nullptr, 900030},     // wrong operand size
    {"raw{2B 00 00}", 1, 0, 0, nullptr, 900030},     // nothing to add
    {"raw{29 00 00}", 1, 0, 0, nullptr, 900030},     // a close without a bracket
    {"raw{4D 06 00 22 61 5C 6E 62 22}", 3, 0, 0, "a\nb", 0},
    {"raw{4D 07 00 22 61 5C 5C 5C 74 22}", 3, 0, 0, "a\\\t", 0},
    {"raw{4D 06 00 22 61 5C 22 62 22}", 3, 0, 0, "a", 0},       // '\' before the quote ends it
    {"raw{4D 03 00 27 61 62}", 3, 0, 0, "ab", 0},               // no closing quote: bounded by L
    {"raw{4D 05 00 22 82 22 61 22}", 3, 0, 0, "\x82\x22" "a", 0},  // a lead byte takes the quote with it
    {"raw{4D 02 00 22 82}", 3, 0, 0, "", 0},                    // a lead byte cut by the record
    {"", 1, 0, 0, nullptr, 0},
};

TEST_F(EvaluatorTest, CaseTable) {
  for (const EvalCase& c : kEvalCaseTable) {
    SCOPED_TRACE(std::string(c.expr) + " kind " + std::to_string(c.kind));
    std::vector<uint8_t> code;
    std::string error;
    ASSERT_TRUE(CompileExpression(c.expr, &code, &error)) << error;
    // Clears what the previous case left, since the report code and the stop flag are compared for
    // every row, including those that expect none.
    ResetCoreFloor();
    char buffer[kEvalStringSize];
    // A marker text: a numeric result under kinds 3 and 4 must leave the caller's buffer
    // untouched.
    strcpy(buffer, "unchanged");
    switch (c.kind) {
      case 1: EXPECT_EQ(EvalToInt(code.data(), (uint32_t)code.size()), c.i); break;
      case 2: {
        double d = EvalToDouble(code.data(), (uint32_t)code.size());
        // After a report the double is not compared. Kind 1 is compared even then, so its failing
        // rows expect 0.
        if (!c.error) { EXPECT_DOUBLE_EQ(d, c.f); }
        break;
      }
      case 3:
      case 4: {
        int n = c.kind == 3 ? EvalToString(buffer, code.data(), (uint32_t)code.size())
                            : EvalToStringFloat(buffer, code.data(), (uint32_t)code.size());
        if (c.s) {
          // Building the string from n bytes checks the returned length together with the text.
          EXPECT_EQ(std::string(buffer, n), std::string(c.s));
        } else if (!c.error) {
          // A length of 0 also stands for a numeric result, whose value is then read from the
          // bottom of the evaluation stack.
          EXPECT_EQ(n, 0);
          EXPECT_STREQ(buffer, "unchanged");
          if (c.kind == 3) { EXPECT_EQ(g_Eval.stack[0].i, c.i); }
          if (c.kind == 4) { EXPECT_DOUBLE_EQ(g_Eval.stack[0].f, c.f); }
        }
        break;
      }
    }
    EXPECT_EQ(g_LastReportCode, c.error);
    EXPECT_EQ(g_StopFlag != 0, c.error != 0);
  }
}

// Covers hex text with no digits and with 17 digits. Sixteen digits still fit in 64 bits, as the
// all-F row of the case table shows. The failure is visible only in the return value -1.
TEST_F(EvaluatorTest, HexTextTooLongOrEmptyFailsWithoutReport) {
  for (const char* text : {"num(\"0x\")", "num(\"0x11112222333344445\")"}) {
    std::vector<uint8_t> code = Expr(text);
    ResetCoreFloor();
    EXPECT_EQ(RunExpression(code.data(), (uint32_t)code.size()), -1) << text;
    EXPECT_EQ(g_LastReportCode, 0u);
  }
}

// Strings whose lengths add up to 4096 or more leave the left one as it was;
// a literal longer than a string slot is cut to 4095 bytes.
TEST_F(EvaluatorTest, StringLimits) {
  std::vector<uint8_t> code;
  // The lengths sit on both sides of the limit: 3000 + 1095 = 4095 is joined, 3000 + 1096 = 4096
  // is not.
  std::string a(3000, 'a'), b(1095, 'b'), c(1096, 'c');
  EmitString(&code, a);
  EmitString(&code, b);
  // An operator record is the opcode byte followed by a two-byte operand length, low byte first,
  // here zero.
  code.push_back('+');
  code.push_back(0);
  code.push_back(0);
  char buffer[kEvalStringSize];
  EXPECT_EQ(EvalToString(buffer, code.data(), (uint32_t)code.size()), 4095);
  code.clear();
  EmitString(&code, a);
  EmitString(&code, c);
  code.insert(code.end(), {'+', 0, 0});
  EXPECT_EQ(EvalToString(buffer, code.data(), (uint32_t)code.size()), 3000);
  code.clear();
  EmitString(&code, std::string(5000, 'x'));
  EXPECT_EQ(EvalToString(buffer, code.data(), (uint32_t)code.size()), 4095);
  EXPECT_EQ(g_LastReportCode, 0u);
}

// "%f" of the largest doubles is longer than the 128 bytes the format once
// had: the text must come out whole.
TEST_F(EvaluatorTest, NumberToStringOfHugeDouble) {
  std::vector<uint8_t> code;
  EmitFloat(&code, -1.7976931348623157e308);
  code.insert(code.end(), {'s', 0, 0});
  char buffer[kEvalStringSize];
  int n = EvalToStringFloat(buffer, code.data(), (uint32_t)code.size());
  // One sign, 309 digits before the point, the point and six decimals make 317 characters.
  EXPECT_EQ(n, 317);
  EXPECT_EQ(buffer[0], '-');
  EXPECT_EQ(std::string(buffer + n - 7), ".000000");
}

// Each program goes just past one limit and must end with -1 and report 900030.
TEST_F(EvaluatorTest, StackBracketAndStringLimitsAreReported) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
  };
  std::vector<Case> cases(3);
  cases[0].what = "1025 values";
  for (int i = 0; i < 1025; ++i) EmitInt(&cases[0].code, 1);
  cases[1].what = "128 open brackets";
  // Only opening records are written, with no closing ones, so the brackets stay open together.
  for (int i = 0; i < 128; ++i) EmitVariable(&cases[1].code, 'V', 0, 1000);
  cases[2].what = "1024 strings";
  for (int i = 0; i < 1024; ++i) {
    EmitString(&cases[2].code, "s");
    cases[2].code.insert(cases[2].code.end(), {',', 0, 0});
  }
  for (const Case& c : cases) {
    ResetCoreFloor();
    EXPECT_EQ(RunExpression(c.code.data(), (uint32_t)c.code.size()), -1) << c.what;
    EXPECT_EQ(g_LastReportCode, 900030u) << c.what;
  }
  // The other side of the value limit: 1024 integers on the stack still succeed, one fewer than
  // the failing case.
  std::vector<uint8_t> ok;
  for (int i = 0; i < 1024; ++i) EmitInt(&ok, 1);
  ResetCoreFloor();
  EXPECT_EQ(RunExpression(ok.data(), (uint32_t)ok.size()), 0);
}

// The reference result names the element an expression addressed; a
// literal leaves no target behind from the expression before it.
TEST_F(EvaluatorTest, ReferenceResult) {
  std::vector<uint8_t> code = Expr("v1001[1, 0, 2]");
  EvalToInt(code.data(), (uint32_t)code.size());
  EXPECT_EQ(g_Eval.refVariable, 1001u);
  // With sizes 2, 3, 4 the element [1, 0, 2] lies at 1*12 + 0*4 + 2 = 14.
  EXPECT_EQ(g_Eval.refElement, 14);
  code = Expr("@v1000");
  EvalToInt(code.data(), (uint32_t)code.size());
  EXPECT_EQ(g_Eval.refFlag, 1);
  EXPECT_EQ(g_Eval.refVariable, 1000u);
  code = Expr("5");
  EvalToInt(code.data(), (uint32_t)code.size());
  EXPECT_EQ(g_Eval.refElement, -1);
  EXPECT_EQ(g_Eval.refFlag, 0);
}

// Variable 1060 was never declared, yet no report may follow: in this mode the indices are
// collected as sizes and the variable is only named.
TEST_F(EvaluatorTest, DeclarationModeKeepsIndicesAsSizes) {
  std::vector<uint8_t> code = Expr("v1060[3, 4]");
  g_Eval.declarationMode = 1;
  EXPECT_EQ(RunExpression(code.data(), (uint32_t)code.size()), 0);
  // The mode is global state, so it is switched off straight after the run.
  g_Eval.declarationMode = 0;
  EXPECT_EQ(g_Eval.indexCount, 2);
  EXPECT_EQ(g_Eval.indices[0], 3);
  EXPECT_EQ(g_Eval.indices[1], 4);
  EXPECT_EQ(g_Eval.refVariable, 1060u);
  EXPECT_EQ(g_LastReportCode, 0u);
}

// With mode 0 a variable opcode fails through errorFlag and the return value, while the report
// code stays 0. The flag is cleared beforehand so that the 1 can only come from this run.
TEST_F(EvaluatorTest, VariableOpcodesRejectedWhileResolvingLabels) {
  InitExprOpcodeTable(0);
  std::vector<uint8_t> code = Expr("\"L\" + str(v1000[1])");
  g_Eval.errorFlag = 0;
  EXPECT_EQ(RunExpression(code.data(), (uint32_t)code.size()), -1);
  EXPECT_EQ(g_Eval.errorFlag, 1);
  EXPECT_EQ(g_LastReportCode, 0u);
  InitExprOpcodeTable(1);
}

// The op numbers index both tables: 0 set, 1 add, 2 subtract, 3 multiply, 4 divide, 5 remainder, 6
// and, 7 or, 8 exclusive or. A zero divisor keeps the old value, unlike the expression 7 / 0,
// which gives 0.
TEST_F(EvaluatorTest, AssignmentTables) {
  struct Case {
    int op;
    int64_t start, value, expect;
  } ints[] = {{0, 5, 9, 9}, {1, 5, 2, 7}, {2, 5, 2, 3}, {3, 5, 2, 10}, {4, 7, 2, 3}, {4, 7, 0, 7},
              {5, -7, 3, -1}, {5, 7, 0, 7}, {6, 6, 3, 2}, {7, 6, 3, 7}, {8, 6, 3, 5}, {4, INT64_MIN, -1, INT64_MIN}};
  for (const Case& c : ints) {
    g_VariableTable[1000].ints[4] = c.start;
    IntAssignOpTable[c.op](1000, 4, c.value);
    EXPECT_EQ(g_VariableTable[1000].ints[4], c.expect) << "op " << c.op;
  }
  // Remainder and bit operators truncate both doubles first: 7.9 and 3.5 become 7 % 3 = 1. A
  // divisor of 0.5 truncates to 0, so 7.9 stays as it was.
  struct FCase {
    int op;
    double start, value, expect;
  } floats[] = {{0, 1.5, 2.0, 2.0}, {4, 3.0, 0.0, 3.0}, {4, 3.0, 2.0, 1.5}, {5, 7.9, 3.5, 1.0},
                {5, 7.9, 0.5, 7.9}, {6, 6.9, 3.2, 2.0}, {8, 6.0, 3.0, 5.0}};
  for (const FCase& c : floats) {
    g_VariableTable[1002].doubles[0] = c.start;
    FloatAssignOpTable[c.op](1002, 0, c.value);
    EXPECT_DOUBLE_EQ(g_VariableTable[1002].doubles[0], c.expect) << "op " << c.op;
  }
  // Out of range, or the other table's type: nothing happens.
  IntAssignOpTable[0](1000, 10, 1);
  IntAssignOpTable[0](1002, 0, 1);
  FloatAssignOpTable[0](1000, 0, 1.0);
  // The loop above wrote element 4 only, so element 0 must still hold the 0 from SetUp.
  EXPECT_EQ(g_VariableTable[1000].ints[0], 0);
}

}  // namespace
