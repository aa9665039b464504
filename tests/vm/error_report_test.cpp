// Numbered reports: the dialog record of the first report, nothing for the
// second, the position header, the stop flag that only ever gets set, and
// texts that are never read as formats where they hold no format, and
// texts from the game's table that are data: only conversions matching the
// arguments of the report are carried out.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/test_log.h"
#include "vm/table_files.h"
#include "recording_hosts.h"
#include "test_env.h"
#include "test_support.h"

namespace {
const char* g_file = nullptr;
int32_t g_line = 0;
bool Position(const char** file, int32_t* line) {
  if (!g_file) return false;
  *file = g_file;
  *line = g_line;
  return true;
}

struct ReportFixture : ::testing::Test {
  KeptVmFloorHosts keptHosts_;  // the script position as wired comes back for the next tests
  TempDir dir;
  std::string log;
  void SetUp() override {
    log = dir.Join("boxes.log");
    SetTestEnv("KZ_TEST_LOG", log.c_str());
    TestLogReset();
    ResetErrorReportState();
    g_CoreHost.errorDialog = nullptr;
    g_CoreHost.messageBox = nullptr;
    g_CoreHost.scriptPosition = Position;
    g_file = nullptr;
    g_StopFlag = 0;
  }
  void TearDown() override {
    SetTestEnv("KZ_TEST_LOG", "");
    TestLogReset();
    ResetErrorReportState();
    g_CoreHost.scriptPosition = nullptr;
    g_StopFlag = 0;
  }
};
}  // namespace

TEST_F(ReportFixture, FirstReportShowsTheDialogAndLaterOnesNothing) {
  g_file = "main.txt";
  g_line = 12;
  ReportScriptErrorF(104060, 1, "bg\\title.png");
  EXPECT_STREQ("main.txt", g_JumpFile);
  EXPECT_EQ(12, g_JumpLine);
  ReportErrorF(104010, 0, "second.png");
  auto records = ReadTestLog(log);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("dialog", records[0].kind);
  EXPECT_EQ("QUELIX Debug Info.", records[0].caption);
  EXPECT_EQ(std::string("[対象ファイル]\nmain.txt\n\n[場所]\n12 行目\n\n[内容]\n\n[bg\\title.png]ファイルが\n存在しません。"),
            records[0].text);
  EXPECT_EQ(104060, records[0].code);
  EXPECT_EQ(nullptr, g_JumpFile) << "a report without position forgets it";
  EXPECT_EQ(1, g_StopFlag) << "a later warning must not cancel the fatal stop";
}

TEST_F(ReportFixture, TextLookupOrder) {
  const uint32_t codes[] = {104010, 555555, 555556};
  const char* texts[] = {"table text", "from the table", "second"};
  SetCompiledErrorTable(3, codes, texts);
  EXPECT_STREQ("[%s]ファイルを\n読み込めませんでした。", LookupErrorText(104010)) << "built-in texts win";
  EXPECT_STREQ("from the table", LookupErrorText(555555));
  EXPECT_STREQ("[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。",
               LookupErrorText(777777));
}

TEST_F(ReportFixture, PercentInNamesAndPlainTextsIsNotAConversion) {
  const uint32_t codes[] = {555555};
  const char* texts[] = {"100% %s %n done"};
  SetCompiledErrorTable(1, codes, texts);
  ReportError(555555, 0);
  ResetErrorReportState();
  SetCompiledErrorTable(1, codes, texts);
  g_file = "%s%n%s.txt";
  g_line = 3;
  ReportScriptErrorF(104060, 0, "a.png");
  auto records = ReadTestLog(log);
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("100% %s %n done", records[0].text);
  EXPECT_EQ(std::string("[対象ファイル]\n%s%n%s.txt\n\n[場所]\n3 行目\n\n[内容]\n\n[a.png]ファイルが\n存在しません。"),
            records[1].text);
}

TEST_F(ReportFixture, LongArgumentsAreCutAtACharacterBoundary) {
  std::string name(2000, 'a');
  // A double-byte character at output bytes 1022..1023 straddles the cut.
  name[1021] = '\x95';
  name[1022] = '\x5c';
  ReportErrorF(104060, 1, name.c_str());
  auto records = ReadTestLog(log);
  ASSERT_EQ(1u, records.size());
  EXPECT_LE(records[0].text.size(), 1023u);
  EXPECT_EQ(1u + 1021u, records[0].text.size()) << "the pair is dropped whole";
}

TEST_F(ReportFixture, MessageBoxesAreRecorded) {
  EXPECT_EQ(1, ShowMessageF(nullptr, "%s エラーです。", "KZPNG.DLL"));
  auto records = ReadTestLog(log);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("msgbox", records[0].kind);
  EXPECT_TRUE(records[0].captionNull);
  EXPECT_EQ("KZPNG.DLL エラーです。", records[0].text);
}

namespace {
struct TextCase {
  const char* text;
  std::vector<ReportArg> args;
  const char* expected;
};
const long long kBig = (1LL << 40) + 5;
}  // namespace

TEST(ReportText, ConversionsAreHonouredOnlyWhereTheyMatchTheArguments) {
  const TextCase cases[] = {
      // valid texts
      {"[%s] %d 個", {MakeReportArg("a.png"), MakeReportArg(7)}, "[a.png] 7 個"},
      {"%5d|%-4s|%03x|%.2s|%+i|%c", {MakeReportArg(42), MakeReportArg("ab"), MakeReportArg(10u),
        MakeReportArg("xyz"), MakeReportArg(3), MakeReportArg('Q')}, "   42|ab  |00a|xy|+3|Q"},
      {"%I64d %lld %d %u", {MakeReportArg(kBig), MakeReportArg(kBig), MakeReportArg(kBig), MakeReportArg(-1)},
       "1099511627781 1099511627781 5 4294967295"},
      {"%hhd %hu %ld", {MakeReportArg(300), MakeReportArg(-1), MakeReportArg(-2)}, "44 65535 -2"},
      {"100%% %s", {MakeReportArg("done")}, "100% done"},
      {"%s", {MakeReportArg(static_cast<const char*>(nullptr))}, "(null)"},
      // a text where a number is passed and a number where a text is
      {"too many %s", {MakeReportArg(4000000)}, "too many %s"},
      {"[%d] %s", {MakeReportArg("a.png"), MakeReportArg("b")}, "[%d] b"},
      // never carried out: %n, star widths, huge fields, other kinds
      {"%n %s %s", {MakeReportArg("A"), MakeReportArg("B"), MakeReportArg("C")}, "%n B C"},
      {"%hn%ln%s", {MakeReportArg("A"), MakeReportArg("B"), MakeReportArg("C")}, "%hn%lnC"},
      {"%*d %.*s %d", {MakeReportArg(1), MakeReportArg(2), MakeReportArg(3)}, "%*d %.*s 3"},
      {"%99999d %1024s %20.1s|", {MakeReportArg(1), MakeReportArg("x"), MakeReportArg("y")},
       "%99999d %1024s                    y|"},
      {"%p %f %ls %lc %zd %q", {MakeReportArg(1), MakeReportArg(2), MakeReportArg("s"), MakeReportArg(4),
        MakeReportArg(5), MakeReportArg(6)}, "%p %f %ls %lc %zd %q"},
      // more conversions than arguments; a cut-off conversion at the end
      {"%s %s %d %s", {MakeReportArg("A")}, "A %s %d %s"},
      {"%s and %", {MakeReportArg("A")}, "A and %"},
      {"%-08.3", {MakeReportArg(1)}, "%-08.3"},
      {"%% %%%s", {}, "% %%s"},
  };
  for (const TextCase& c : cases) {
    char out[kReportBufferSize];
    size_t n = FormatReportText(out, sizeof out, c.text, c.args.data(), (int)c.args.size());
    EXPECT_EQ(std::string(c.expected), std::string(out)) << c.text;
    EXPECT_EQ(n, std::strlen(out)) << c.text;
  }
}

TEST(ReportText, ResultIsCutAtACharacterBoundaryOfItsBuffer) {
  const ReportArg args[] = {MakeReportArg(123456789)};
  char out[8];
  EXPECT_EQ(7u, FormatReportText(out, sizeof out, "%d%d", args, 1));
  EXPECT_STREQ("1234567", out);
  // "ab" then a double-byte character across the end: dropped whole.
  EXPECT_EQ(6u, FormatReportText(out, sizeof out, "abcdef\x95\x5c", args, 0));
  EXPECT_STREQ("abcdef", out);
  std::string wide(3000, 'w');
  const ReportArg longText[] = {MakeReportArg(wide.c_str())};
  char big[kReportBufferSize];
  EXPECT_EQ(1023u, FormatReportText(big, sizeof big, "%1000s", longText, 1));
}

// The damaged error tables the game can bring, through the reporters with
// the arguments the engine's own reports pass.
TEST_F(ReportFixture, DamagedTableTextsAreShownAsTheyStand) {
  const uint32_t codes[] = {101100, 101300, 101600, 101000};
  const char* texts[] = {"too many %s", "unmatched %n %s %s", "too deep %s %s %d %s %s %d", "range %s %s %I64d %d..%d"};
  SetCompiledErrorTable(4, codes, texts);
  const long long value = -7;
  struct Report {
    void (*send)();
    const char* expected;
  };
  static const long long v = value;
  const Report reports[] = {
      {[] { ReportScriptErrorF(101100, 1, 4000000); }, "too many %s"},
      {[] { ReportScriptErrorF(101300, 1, "BREAK", "BREAK", "IF"); }, "unmatched %n BREAK IF"},
      {[] { ReportScriptErrorF(101600, 1, "LOOP", "LOOP", 64); }, "too deep LOOP LOOP 64 %s %s %d"},
      {[] { ReportScriptErrorF(101000, 1, "CMD", "arg", v, 0, 8); }, "range CMD arg -7 0..8"},
  };
  for (const Report& r : reports) {
    ResetErrorReportState();
    SetCompiledErrorTable(4, codes, texts);
    r.send();
  }
  auto records = ReadTestLog(log);
  ASSERT_EQ(4u, records.size());
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(reports[i].expected, records[i].text);
}

// Found by the kze fuzz target (tools/fuzz/fuzz_kze.cpp) before texts were
// data: this compiled table, read by the engine's loader, made a report
// passing a number under its code read that number as a text pointer.
TEST_F(ReportFixture, FuzzFindingTableTextForANumber) {
  static const uint8_t kKze[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x94, 0xa6, 0x01, 0x00,
                                 'n', 'o', ' ', 'l', 'a', 'b', 'e', 'l', ' ', '%', 's', 0};
  uint8_t* data = (uint8_t*)malloc(sizeof kKze);
  memcpy(data, kKze, sizeof kKze);
  ASSERT_EQ(0, ParseErrorTexts(data, sizeof kKze));
  ReportScriptErrorF(108180, 1, 4000000);
  ResetErrorReportState();
  ParseErrorTexts((uint8_t*)memcpy(malloc(sizeof kKze), kKze, sizeof kKze), sizeof kKze);
  ReportErrorF(108180, 1, "SYSTEM_START");
  FreeCompiledTables();
  auto records = ReadTestLog(log);
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("no label %s", records[0].text);
  EXPECT_EQ("no label SYSTEM_START", records[1].text);
}
