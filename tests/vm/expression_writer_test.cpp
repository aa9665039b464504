// The expression writer (the fixture compiler of expression bytecode) on
// hostile texts: nesting is bounded at the evaluator's limit with a clear
// error instead of a stack overflow, and error columns count in the source
// line the text came from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/kzbin_writer.h"

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

std::string Nested(const std::string& open, const std::string& inner, const std::string& close, int n) {
  return Repeat(open, n) + inner + Repeat(close, n);
}

}  // namespace

TEST(ExpressionWriter, NestingIsBoundedWithAClearError) {
  const int max = kExpressionNestingMax;
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {Nested("(", "1", ")", max), true},
      {Nested("(", "1", ")", max + 1), false},
      {Nested("(", "1", ")", 500), false},
      {Nested("(", "1", ")", 200000), false},
      {Nested("1+(", "1", ")", max), true},
      {Nested("1+(", "1", ")", max + 1), false},
      {Repeat("-", max) + "1", true},
      {Repeat("-", max + 1) + "1", false},
      {Repeat("- ", 100000) + "1", false},
      {Nested("v1000[", "0", "]", max), true},
      {Nested("v1000[", "0", "]", max + 1), false},
      {Nested("str(", "1", ")", max + 1), false},
      {Nested("num(", "\"1\"", ")", max + 1), false},
      {Repeat("(", 300), false},  // unclosed as well as too deep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + " (" + std::to_string(c.text.size()) + " bytes)");
    std::vector<uint8_t> code;
    std::string error;
    EXPECT_EQ(CompileExpression(c.text, &code, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find("nested deeper than 127 levels at column"), std::string::npos) << error;
    }
  }
}

TEST(ExpressionWriter, ErrorColumnsCountFromTheTextsPlaceInItsLine) {
  struct Case {
    const char* text;
    size_t base;
    const char* error;
  } cases[] = {
      {"1 + $", 0, "unexpected character at column 5"},
      {"1 + $", 10, "unexpected character at column 15"},
      {"(1 + 2", 4, "')' expected at column 11"},
      {"v1000[1", 0, "']' expected at column 8"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> code;
    std::string error;
    EXPECT_FALSE(CompileExpression(c.text, &code, &error, c.base)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}
