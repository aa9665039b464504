// Numbered reports: the dialog record of the first report, nothing for the
// second, the position header, the stop flag that only ever gets set, and
// texts that are never read as formats where they hold no format.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/test_log.h"
#include "test_env.h"
#include "test_support.h"

namespace {
// Each test raises reports with KZ_TEST_LOG naming a file in a temporary folder, then reads that
// file back as records. g_file and g_line are what the Position hook answers, so a test sets them
// before a report that should carry a place in the script. Only the first report after
// ResetErrorReportState is recorded, which is why the fixture resets on both sides of a test.
const char* g_file = nullptr;
int32_t g_line = 0;
// With no file set it returns false and leaves both outputs untouched; that is how a test asks for
// a report without a position.
bool Position(const char** file, int32_t* line) {
  if (!g_file) return false;
  *file = g_file;
  *line = g_line;
  return true;
}

struct ReportFixture : ::testing::Test {
  TempDir dir;
  std::string log;
  void SetUp() override {
    log = dir.Join("boxes.log");
    SetTestEnv("KZ_TEST_LOG", log.c_str());
    TestLogReset();
    ResetErrorReportState();
    g_ErrorDialogPresenter = nullptr;
    g_MessageBoxPresenter = nullptr;
    g_ScriptPositionHook = Position;
    g_file = nullptr;
    g_StopFlag = 0;
  }
  // g_file may keep a test's value here: the hook that reads it is removed, and the next SetUp
  // clears it.
  void TearDown() override {
    SetTestEnv("KZ_TEST_LOG", "");
    TestLogReset();
    ResetErrorReportState();
    g_ScriptPositionHook = nullptr;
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
  // This report leaves no record, yet it still updates shared state: the jump file is cleared. Its
  // second argument is 0, where the first report passed 1 and raised the stop flag.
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
  // 104010 has both a built-in text and a table entry, so it shows which source is asked first;
  // 777777 has neither and falls through to the internal-error text.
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
  // Without this reset the second report would count as a later one and leave no record.
  ResetErrorReportState();
  SetCompiledErrorTable(1, codes, texts);
  // The position header holds this name. If the finished header were used as a format again, %s
  // and %n would fetch arguments that were never passed.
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
  // The text opens with '[', so name[i] lands at output byte i + 1: the pair at 1021 and 1022
  // lands at 1022 and 1023.
  std::string name(2000, 'a');
  // A double-byte character at output bytes 1022..1023 straddles the cut.
  name[1021] = '\x95';
  name[1022] = '\x5c';
  ReportErrorF(104060, 1, name.c_str());
  auto records = ReadTestLog(log);
  ASSERT_EQ(1u, records.size());
  EXPECT_LE(records[0].text.size(), 1023u);
  // A limit of 1023 bytes would keep the lead byte at 1022 and lose its partner. Dropping both
  // leaves '[' plus name[0] to name[1020], 1022 bytes.
  EXPECT_EQ(1u + 1021u, records[0].text.size()) << "the pair is dropped whole";
}

TEST_F(ReportFixture, MessageBoxesAreRecorded) {
  EXPECT_EQ(1, ShowMessageF(nullptr, "%s エラーです。", "KZPNG.DLL"));
  auto records = ReadTestLog(log);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("msgbox", records[0].kind);
  // A null caption is recorded as null, distinct from an empty one.
  EXPECT_TRUE(records[0].captionNull);
  EXPECT_EQ("KZPNG.DLL エラーです。", records[0].text);
}
