// Variables: element counts at the 4,000,000 limit and without wrap-around,
// conversions on write, type checks, redeclaration.
#include <gtest/gtest.h>
#include "vm_fixture.h"

namespace {

// Each test fills dimCount and dims of a record in g_VariableTable by hand and then calls an Init
// function, which builds the storage from those sizes. The fixture gives every test a table of
// 1100 entries, enough for ids 1000 to 1002, and clears the last report code first, so that a
// check sees only reports from its own test.
class VariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownScriptVM();
    ResetCoreFloor();
    ASSERT_EQ(AllocVariableTable(1100), 0);
  }
  void TearDown() override {
    ResetVmFloor();
    ResetCoreFloor();
  }
  // Sizes go into the record before the init call because InitIntVariable receives only the id and
  // the start value, here 1.
  static int Declare(uint32_t var, std::vector<uint32_t> dims) {
    VariableRecord& v = g_VariableTable[var];
    v.dimCount = (int8_t)dims.size();
    for (size_t k = 0; k < dims.size(); ++k) v.dims[k] = dims[k];
    return InitIntVariable(var, 1);
  }
};

TEST_F(VariablesTest, ElementCountLimits) {
  // The limit is inclusive: 2000 * 2000 = 4000000 passes, 2001 * 2000 = 4002000 does not. A zero
  // size has its own code, 101110, so a product wrapped to 0 must still give 101100.
  struct Case {
    std::vector<uint32_t> dims;
    int result;
    uint32_t error;
  } cases[] = {{{2000, 2000}, 0, 0},
               {{2001, 2000}, -1, 101100},
               {{0}, -1, 101110},
               {{5, 0}, -1, 101110},
               // 2^32 each: the 64-bit product of four wraps to 0, of two to 2^64 overflow.
               {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, -1, 101100},
               {{65536, 65536, 65536, 65536}, -1, 101100},
               {{2, 2, 2, 2, 2, 2, 2, 2}, 0, 0}};
  for (const Case& c : cases) {
    // Without this reset the last row, which succeeds, would still read the 101100 of the row
    // before it.
    ResetCoreFloor();
    EXPECT_EQ(Declare(1000, c.dims), c.result);
    EXPECT_EQ(g_LastReportCode, c.error);
  }
}

TEST_F(VariablesTest, WritesConvertAndCheckTypes) {
  Declare(1000, {3});
  VariableRecord& f = g_VariableTable[1001];
  // With no dimensions the variable still has one element, at index 0.
  f.dimCount = 0;
  ASSERT_EQ(InitFloatVariable(1001, 0), 0);
  g_VariableTable[1002].dimCount = 1;
  g_VariableTable[1002].dims[0] = 2;
  ASSERT_EQ(InitStringVariable(1002, "init", 4), 0);
  // Conversion truncates toward zero; rounding down would turn -2.9 into -3.
  EXPECT_EQ(SetElementFromDouble(1000, 0, 2.9), 0);
  EXPECT_EQ(SetElementFromDouble(1000, 1, -2.9), 0);
  EXPECT_EQ(GetIntElement(1000, 0), 2);
  EXPECT_EQ(GetIntElement(1000, 1), -2);
  EXPECT_EQ(SetNumberElement(1001, 0, 7), 0);
  EXPECT_DOUBLE_EQ(GetDoubleElement(1001, 0), 7.0);
  EXPECT_EQ(SetNumberElement(1000, 3, 1), -1);  // out of range: silent
  EXPECT_EQ(SetNumberElement(1000, -1, 1), -1);
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(SetStringElement(1000, 0, "x"), -1);
  EXPECT_EQ(g_LastReportCode, 101140u);
  ResetCoreFloor();
  // Unlike the string write above, this mismatch returns 0, so only the report code shows it.
  EXPECT_EQ(SetNumberElement(1002, 0, 1), 0);
  EXPECT_EQ(g_LastReportCode, 101140u);
  // Reads of another type's array convert instead of going through null.
  EXPECT_EQ(GetIntElement(1001, 0), 7);
  EXPECT_EQ(GetIntElement(1002, 0), 0);
  EXPECT_STREQ(GetStringElement(1002, 1), "init");
  EXPECT_EQ(GetStringElement(1000, 0), nullptr);
  std::string big(70000, 'a');
  // An overlong text is cut to 65534 bytes and still counts as success.
  EXPECT_EQ(StoreStringElement(1002, 1, big.data(), big.size()), 0);
  EXPECT_EQ(strlen(GetStringElement(1002, 1)), 65534u);
}

// Redeclaring with another size or type frees every older array.
TEST_F(VariablesTest, RedeclarationReplacesStorage) {
  g_VariableTable[1000].dimCount = 1;
  g_VariableTable[1000].dims[0] = 100;
  ASSERT_EQ(InitStringVariable(1000, "old", 3), 0);
  g_VariableTable[1000].dims[0] = 3;
  ASSERT_EQ(InitStringVariable(1000, "new", 3), 0);
  EXPECT_EQ(g_VariableTable[1000].elementCount, 3);
  EXPECT_STREQ(GetStringElement(1000, 2), "new");
  // The dims stay at 3, so index 2 is the last element of the new integer array.
  ASSERT_EQ(InitIntVariable(1000, 4), 0);
  EXPECT_EQ(g_VariableTable[1000].strings, nullptr);
  EXPECT_EQ(GetIntElement(1000, 2), 4);
}

}  // namespace
