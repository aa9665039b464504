// The CSV walk, the text-line split and the source-line tokenizer over
// plain buffers: the field rules with quotes, blanks and line ends, the
// bounded step at a trailing lead byte, and the token kinds.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "vm/text_walks.h"

namespace {

void Collect(void* context, const char* text, size_t length) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(text, length);
}

std::vector<std::string> Fields(const std::string& data) {
  std::vector<std::string> out;
  int64_t n = CsvWalk(data.data(), data.size(), Collect, &out);
  EXPECT_EQ(n, (int64_t)out.size());
  // Counting alone walks to the same number.
  EXPECT_EQ(CsvWalk(data.data(), data.size(), nullptr, nullptr), n) << data;
  return out;
}

struct CsvCase {
  const char* data;
  std::vector<std::string> fields;
};

TEST(CsvWalk, FieldRules) {
  const CsvCase cases[] = {
      {"a,b\r\nc\r\n", {"a", "b", "c"}},
      {"a,b\r\nc", {"a", "b", "c"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"\"x,y\",z\r\n", {"\"x,y\"", "z"}},
      {"\"x\r\ny,z", {"\"x", "y", "z"}},  // a line end clears the double quote
      {"don't,a\r\nb,c\r\n", {"don't,a", "b,c"}},  // the apostrophe lasts across lines
      {"\r\n   \r\n\t\"\r\n", {}},
      {",\r\n", {"", ""}},
      {"  x ,\tb", {"x ", "b"}},
      {"\" x,y", {"x,y"}},  // the quote before the blank goes with it
      {"\x82\n,b\r\n", {"\x82\n", "b"}},  // the lead byte takes the LF
      {"a,\x82", {"a", "\x82"}},  // a trailing lead byte stops at the end
      {"", {}},
  };
  for (const CsvCase& c : cases) EXPECT_EQ(Fields(c.data), c.fields) << c.data;
}

// The read command walks the data with CR LF appended, the count command
// the data as loaded: both give the same number for any ending.
TEST(CsvWalk, AppendedLineBreakKeepsTheCount) {
  const char* texts[] = {"a,b", "a,b\r", "a,b\r\n", "a,\x82", "'", "x\n\n", "\"", " ,"};
  for (const char* t : texts) {
    std::string raw = t, padded = raw + "\r\n";
    EXPECT_EQ(CsvWalk(raw.data(), raw.size(), nullptr, nullptr),
              CsvWalk(padded.data(), padded.size(), nullptr, nullptr))
        << t;
  }
}

struct Line {
  std::string text;
  bool broken;
  bool operator==(const Line& o) const { return text == o.text && broken == o.broken; }
};

int CollectLine(void* context, const char* text, size_t length, bool broken) {
  auto* v = static_cast<std::vector<Line>*>(context);
  v->push_back({std::string(text, length), broken});
  return v->size() >= 3;  // the third line stops the walk
}

TEST(SplitTextLines, BreaksAndStop) {
  struct Case {
    const char* data;
    std::vector<Line> lines;
  } cases[] = {
      {"A\r\nB\r\n", {{"A", true}, {"B", true}, {"", false}}},
      {"A\rB", {{"A", true}, {"B", false}}},
      {"\x82\nA\n", {{"\x82\nA", true}, {"", false}}},
      {"A\x82", {{"A\x82", false}}},
      {"1\n2\n3\n4\n", {{"1", true}, {"2", true}, {"3", true}}},
  };
  for (const auto& c : cases) {
    std::vector<Line> out;
    SplitTextLines(c.data, strlen(c.data), CollectLine, &out);
    EXPECT_EQ(out, c.lines) << c.data;
  }
}

struct Token {
  int kind;
  std::string text;
  bool operator==(const Token& o) const { return kind == o.kind && text == o.text; }
};
std::ostream& operator<<(std::ostream& os, const Token& t) { return os << t.kind << ":" << t.text; }

void CollectToken(void* context, int kind, const char* text, size_t length, int64_t) {
  static_cast<std::vector<Token>*>(context)->push_back({kind, std::string(text, length)});
}

struct TokenCase {
  const char* line;
  int64_t commentIn, commentOut, count;
  std::vector<Token> tokens;
};

TEST(TokenizeLine, Kinds) {
  const TokenCase cases[] = {
      {"a=1;\r", 0, 0, 4, {{32, "a"}, {16, "="}, {32, "1"}, {16, "\r"}}},
      {"x*=2\r", 0, 0, 4, {{32, "x"}, {14, "*="}, {32, "2"}, {16, "\r"}}},
      {"x-=2\r", 0, 0, 5, {{32, "x"}, {32, "-"}, {16, "="}, {32, "2"}, {16, "\r"}}},
      {"a//b\r", 0, 0, 2, {{32, "a//b"}, {16, "\r"}}},
      {"// note\r", 0, 0, 1, {{0, "\r"}}},
      {"x /* open\r", 0, 1, 2, {{32, "x"}, {0, "\r"}}},
      {"still */y\r", 1, 0, 2, {{-1, "still */"}, {32, "y"}, {16, "\r"}}},
      {"#=#a\r", 0, 0, 4, {{57, "#"}, {57, "#"}, {32, "a"}, {16, "\r"}}},
      {"\"ab\r", 0, 0, 1, {{31, "\"ab\r"}}},
      {"\"a b\"(c,d)\r", 0, 0, 7,
       {{31, "\"a b\""}, {52, "("}, {32, "c"}, {54, ","}, {32, "d"}, {53, ")"}, {16, "\r"}}},
      {"i++ +=\t/=@$\\\r", 0, 0, 8,
       {{32, "i"}, {11, "++"}, {12, "+="}, {15, "/="}, {55, "@"}, {56, "$"}, {51, "\\"}, {16, "\r"}}},
      {"\x82\xa0x\r", 0, 0, 2, {{32, "\x82\xa0x"}, {16, "\r"}}},
      {"word", 0, 0, 0, {}},     // an open token at the end is dropped
      {"ab\x82", 0, 0, 0, {}},   // a trailing lead byte never steps past the end
      {"/*/x\r", 0, 0, 2, {{-1, "/*/"}, {32, "x"}, {16, "\r"}}},
  };
  for (const TokenCase& c : cases) {
    std::vector<Token> out;
    int64_t comment = c.commentIn;
    int64_t n = TokenizeLine(c.line, strlen(c.line), &comment, CollectToken, &out);
    EXPECT_EQ(n, c.count) << c.line;
    EXPECT_EQ(comment, c.commentOut) << c.line;
    EXPECT_EQ(out, c.tokens) << c.line;
  }
}

}  // namespace
