// The debug log: its header and entries byte for byte, the delete at the
// first write, the size warning past the budget, and entries too long for
// the buffer.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "core/debug_log.h"
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "core/test_log.h"
#include "test_env.h"
#include "test_support.h"

namespace {
void FixedClock(LogTime* t) { *t = {2026, 3, 7, 9, 5, 1}; }

struct LogFixture : ::testing::Test {
  TempDir dir;
  std::string path;
  std::string boxes;
  void SetUp() override {
    CopySjis(g_ProgramFolder, sizeof g_ProgramFolder, (dir.path() + "/").c_str());
    // The folder ends in its separator and the log path adds a backslash:
    // the file is the folder's own, natively too.
    path = dir.Join("debuglog.txt");
    boxes = dir.Join("boxes.log");
    SetTestEnv("KZ_TEST_LOG", boxes.c_str());
    TestLogReset();
    g_LogClock = FixedClock;
    ResetDebugLog();
  }
  void TearDown() override {
    SetTestEnv("KZ_TEST_LOG", "");
    TestLogReset();
    g_ProgramFolder[0] = 0;
    ResetDebugLog();
  }
};
const std::string kRule = "//" + std::string(76, '-');
}  // namespace

TEST_F(LogFixture, HeaderAndEntriesByteExact) {
  WriteFileBytes(path, "old content\n");
  int32_t n1 = WriteLogLine("debuglog.txt", 1, kLogBudgetBytes, "value=%d", 42);
  int32_t n2 = WriteLogLine("debuglog.txt", 1, kLogBudgetBytes, "second");
  std::string expected = kRule + "\n//■26/03/07 time=09:05:01\n" + kRule + "\nvalue=42\nsecond\n";
  EXPECT_EQ(expected, ReadFileBytes(path));
  EXPECT_EQ((int32_t)expected.size(), n1 + n2) << "the bytes each call appended";
  EXPECT_TRUE(ReadTestLog(boxes).empty());
}

TEST_F(LogFixture, KeepsAnOldLogUnlessAskedAndWarnsPastTheBudget) {
  WriteFileBytes(path, "old\n");
  WriteLogLine("debuglog.txt", 0, 0, "%s", "entry");
  std::string data = ReadFileBytes(path);
  EXPECT_EQ(0u, data.find("old\n" + kRule));
  auto records = ReadTestLog(boxes);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("", records[0].caption);
  EXPECT_NE(std::string::npos, records[0].text.find("log が 10MB を超えました。"));
  EXPECT_NE(std::string::npos, data.find("entry\nlog が 10MB"));
}

TEST_F(LogFixture, AnOversizedEntryIsCutToFit) {
  std::string big(5000, 'x');
  WriteLogLine("debuglog.txt", 1, kLogBudgetBytes, "%s", big.c_str());
  std::string data = ReadFileBytes(path);
  size_t entry = data.rfind(kRule + "\n") + kRule.size() + 1;
  EXPECT_EQ(2047u, data.size() - entry) << "2046 bytes and the LF";
  EXPECT_EQ('\n', data.back());
}
