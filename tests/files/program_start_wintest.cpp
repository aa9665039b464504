// Programs started through the shell: the start that waits returns only
// after the program ended, no start leaves a process handle behind, and
// unattended every start is recorded.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "core/test_log.h"
#include "files/program_start.h"
#include "test_env.h"
#include "test_support.h"

namespace {

// The handles this process holds, found by asking about every value (the
// system's own count does not move under Wine).
int OpenHandles() {
  int n = 0;
  DWORD flags;
  for (uintptr_t h = 4; h < 65536; h += 4)
    if (GetHandleInformation((HANDLE)h, &flags)) ++n;
  return n;
}

}  // namespace

TEST(ProgramStart, WaitsForTheProgramAndKeepsNoHandle) {
  TempDir dir;
  const std::string log = dir.Join("log.txt");
  SetTestEnv("KZ_TEST_LOG", log.c_str());
  TestLogReset();
  ASSERT_EQ(StartShellProgram("cmd.exe", "/c exit", true), 0);  // the first start loads what it needs
  int before = OpenHandles();
  for (int k = 0; k < 3; ++k) {
    std::string file = dir.Join("w" + std::to_string(k) + ".txt");
    std::string parameters = "/c echo ran>" + file;
    ASSERT_EQ(StartShellProgram("cmd.exe", parameters.c_str(), true), 0);
    EXPECT_EQ(ReadFileBytes(file), "ran\r\n") << "the wait ended before the program";
  }
  EXPECT_EQ(StartShellProgram("cmd.exe", "/c exit", false), 0);
  EXPECT_EQ(OpenHandles(), before);
  SetTestEnv("KZ_TEST_LOG", "");
  TestLogReset();
  std::vector<TestLogRecord> records = ReadTestLog(log);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[1].kind, "shell");
  EXPECT_EQ(records[1].caption, "cmd.exe");
  EXPECT_EQ(records[1].text, "/c echo ran>" + dir.Join("w0.txt"));
  EXPECT_EQ(records[1].code, 1);
  EXPECT_EQ(records[4].text, "/c exit");
  EXPECT_EQ(records[4].code, 0);
}

// A program opens as itself; a missing file has no program.
TEST(ProgramStart, AssociatedProgramOfAFile) {
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
  char program[300] = "?";
  FindAssociatedProgram(self, program, sizeof program);
  std::string found = program;
  for (char& c : found) c = (char)tolower((unsigned char)c);
  EXPECT_GE(found.size(), 14u);
  EXPECT_EQ(found.substr(found.size() < 14 ? 0 : found.size() - 14), "test_files.exe") << program;
  TempDir dir;
  FindAssociatedProgram(dir.Join("missing.txt").c_str(), program, sizeof program);
  EXPECT_STREQ(program, "");
}
