// Argument decoding: check codes at their boundaries, decoding by the
// command definitions, ids beyond the old 100-entry map, and the stop at
// the first failed check.
#include <gtest/gtest.h>
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "vm/command_args.h"
#include "vm/engine_config.h"
#include "vm_fixture.h"

namespace {

// One row pairs a check code and an argument value with the report code the check must return; an
// error of 0 means the value is accepted.
struct CheckCase {
  uint8_t code;
  int64_t value;
  uint32_t error;
};

// Rows mostly sit in pairs on both sides of a limit, such as 256 and 257 for code 12. The values
// above 32 bits pin down the width each check works on: code 3 takes 4294967297 like 1 and refuses
// 4294967298 like 2, so only the low 32 bits count there, while code 2 accepts 4294967296 although
// its low half is 0. The rows of codes 26 and 27 hold only for a client area of 800 x 600.
const CheckCase kCheckCaseTable[] = {
    {0, INT64_MIN, 0},         {29, -5, 0},           {255, -5, 0},
    {1, 0, 0},                 {1, -1, 101010},       {1, INT64_MIN, 101010},
    {2, 1, 0},                 {2, 0, 101010},        {2, 4294967296LL, 0},
    {3, 0, 0},                 {3, 1, 0},             {3, 2, 101000},     {3, -1, 101000},
    {3, 4294967296LL, 0},      {3, 4294967297LL, 0},  {3, 4294967298LL, 101000},
    {4, 2, 0},                 {4, 3, 101000},        {5, 3, 0},          {5, 4, 101000},
    {6, 0, 101000},            {6, 1, 0},             {6, 3, 0},          {6, 4, 101000},
    {7, 4, 0},                 {7, 5, 101000},        {8, 8, 0},          {8, 9, 101000},
    {9, 0, 101000},            {9, 8, 0},             {10, 15, 0},        {10, 16, 101000},
    {11, 18, 0},               {11, 19, 101000},      {12, 256, 0},       {12, 257, 101000},
    {13, 0, 101000},           {13, 256, 0},          {14, 512, 0},       {14, 513, 101000},
    {15, 1024, 0},             {15, 1025, 101000},    {16, 0, 101000},    {16, 1024, 0},
    {17, 127, 101000},         {17, 128, 0},          {17, 1024, 0},      {17, 1025, 101000},
    {18, 2048, 0},             {18, 2049, 101000},    {19, 0, 101000},    {19, 2048, 0},
    {20, 8192, 0},             {20, 8193, 101000},    {21, 0, 101000},    {21, 8192, 0},
    {22, 15, 101000},          {22, 16, 0},           {22, 8193, 101000}, {23, 127, 101000},
    {23, 128, 0},              {23, 8192, 0},         {24, -1, 0},        {24, -2, 101020},
    {24, 0xFFFFFF, 0},         {24, 0x1000000, 101020}, {25, -1, 101030}, {25, 0, 0},
    {25, 0xFFFFFF, 0},         {25, 0x1000000, 101030}, {26, 0, 0},        {26, 799, 0},
    {26, 800, 101000},         {26, -1, 101000},      {27, 599, 0},       {27, 600, 101000},
    {28, -5, 101220},          {28, -1, 101220},      {28, 0, 0},         {28, 3, 0},
    {28, 4, 101210},           {28, 4294967296LL, 101210},
};

TEST(CheckCodes, Table) {
  // Codes 26 and 27 follow the main window's client size, not the
  // configuration (0 x 0 asks for the desktop's size).
  g_EngineConfig.screenWidth = 0;
  g_EngineConfig.screenHeight = 0;
  g_ScreenGeometry.clientWidth = 800;
  g_ScreenGeometry.clientHeight = 600;
  for (const CheckCase& c : kCheckCaseTable) {
    int64_t lo = 0, hi = 0;
    // The code is cast to int because a uint8_t would be streamed as a character.
    EXPECT_EQ(CheckArgumentValue(c.code, c.value, &lo, &hi), c.error) << "code " << (int)c.code << " value " << c.value;
  }
}

// The configuration stays at 800 x 600 while the client size moves away from it in both
// directions. A check reading the configuration would refuse 1000 and accept 500, the opposite of
// what is expected here.
TEST(CheckCodes, WindowBoundsFollowTheClientSize) {
  g_EngineConfig.screenWidth = 800;
  g_EngineConfig.screenHeight = 600;
  int64_t lo = 0, hi = 0;
  g_ScreenGeometry.clientWidth = 1024;
  g_ScreenGeometry.clientHeight = 768;
  EXPECT_EQ(CheckArgumentValue(26, 1000, &lo, &hi), 0u);
  // The upper bound handed back is inclusive, so a width of 1024 gives 1023, and it is filled in
  // for an accepted value as well as for a refused one.
  EXPECT_EQ(hi, 1023);
  EXPECT_EQ(CheckArgumentValue(27, 700, &lo, &hi), 0u);
  g_ScreenGeometry.clientWidth = 400;
  g_ScreenGeometry.clientHeight = 300;
  EXPECT_EQ(CheckArgumentValue(26, 500, &lo, &hi), 101000u);
  EXPECT_EQ(hi, 399);
  EXPECT_EQ(CheckArgumentValue(27, 300, &lo, &hi), 101000u);
  g_ScreenGeometry.clientWidth = 800;
  g_ScreenGeometry.clientHeight = 600;
}

class ArgumentDecodeTest : public ::testing::Test {
 protected:
  void TearDown() override { ShutdownScriptVM(); }
  // Starts a program whose SYSTEM_START is the given instruction and makes
  // it the current one, as the runner would.
  void Start(const KzbinInstruction& ins) {
    // A failed assertion in here returns from Start alone, so the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    KzbinProgram p = BaseProgram();
    p.scripts[0].code = {ins};
    p.labels.push_back({"SYSTEM_START", 0, 0, 0, 0});
    ASSERT_EQ(StartProgram(p), 0);
    g_CurrentThread = (ScriptThreadRecord*)FindObjectByPath(g_ThreadTree, "SYSTEM", 0)->extension;
    g_CurrentInstruction = 0;
  }
};

TEST_F(ArgumentDecodeTest, DecodesByDefinitionAndStopsAtFirstFailure) {
  KzbinInstruction ins;
  ins.slot = 15;
  // Id 3 is given twice, as the second and the third record, to show which one counts. Id 5 stands
  // behind the failing id 4, so its 99 must not arrive.
  ins.args = {MakeArg(0, "v1000[3] + 1"), MakeArg(3, "1", 1), MakeArg(3, "0"), MakeArg(4, "7"), MakeArg(5, "99")};
  ASSERT_NO_FATAL_FAILURE(Start(ins));
  // The fetch evaluates v1000[3] + 1, so the element has to be set before it: 41 + 1 gives the 42
  // expected below.
  g_VariableTable[1000].ints[3] = 41;
  ResetCoreFloor();
  EXPECT_EQ(FetchCommandArgs(15), -1);
  EXPECT_EQ(g_LastReportCode, 101000u);  // id 4 (check 4: 0..2) fails
  EXPECT_EQ(ArgValue(0), 42);
  // The argument keeps the variable and element it read beside the computed value, even though the
  // expression goes on to add 1.
  EXPECT_EQ(Arg(0).refVariable, 1000u);
  EXPECT_EQ(Arg(0).refElement, 3);
  EXPECT_EQ(ArgumentSlots.idMap[3], 3);  // the later record of id 3 wins
  EXPECT_EQ(ArgValue(3), 0);
  EXPECT_NE(ArgumentSlots.slots[5].value, 99);  // never decoded
}

TEST_F(ArgumentDecodeTest, StringRawAndSkippedTypes) {
  KzbinInstruction ins;
  ins.slot = 66;
  ins.args = {MakeArg(0, "\"ab\" + str(3)", 3), MakeArg(1, "1 + 2"), MakeArg(2, "raw{FF 00 00}"),
              MakeArg(9, "raw{FF 00 00}")};  // id 9 is beyond the definition
  ASSERT_NO_FATAL_FAILURE(Start(ins));
  ResetCoreFloor();
  EXPECT_EQ(FetchCommandArgs(66), 0);
  EXPECT_STREQ(ArgText(0), "ab3");
  ASSERT_NE(Arg(1).raw, nullptr);
  // The raw argument points at the bytes of the expression itself, so its first byte is compared
  // and not the sum 3.
  EXPECT_EQ(Arg(1).raw[0], 'B');
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_TRUE(ArgPresent(9));
}

TEST_F(ArgumentDecodeTest, NoArgumentsAndHighIds) {
  KzbinInstruction ins;
  ins.slot = 14;
  // The ids run up to 255, the largest a uint8_t holds, and each argument's expression is its own
  // id, so a mixed-up slot would show as a wrong value.
  for (int id : {3, 99, 100, 123, 200, 255}) ins.args.push_back(MakeArg((uint8_t)id, std::to_string(id)));
  ASSERT_NO_FATAL_FAILURE(Start(ins));
  EXPECT_EQ(FetchCommandArgs(14), 0);
  for (int id : {3, 99, 100, 123, 200, 255}) EXPECT_TRUE(ArgPresent(id)) << id;
  for (int id : {3, 99, 100, 123}) EXPECT_EQ(ArgValue(id), id);
  // The next decode clears what the last one set.
  uint8_t zero = 0;
  const uint8_t* saved = g_CurrentThread->argCounts;
  // The current instruction is number 0, so pointing the counts at a single zero makes the same
  // instruction look as if it had no arguments.
  g_CurrentThread->argCounts = &zero;
  EXPECT_EQ(FetchCommandArgs(14), 0);
  for (int id = 0; id < 256; ++id) EXPECT_FALSE(ArgPresent(id)) << id;
  // The thread must get its own counts back before the local zero goes out of scope and TearDown
  // shuts the VM down. The checks above are EXPECTs, which do not return early, so this line is
  // reached even when they fail.
  g_CurrentThread->argCounts = saved;
}

}  // namespace
