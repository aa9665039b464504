// Text end to end: quelix.exe under Wine with the IPA fonts behind the
// setup's font aliases. The script reads the default face of the text slots
// through the font-info command, builds a message of Latin and Japanese text
// and a value, reads it back through variables 122 and 123, ends the message
// and sees the stream emptied at its next turn, and measures a Japanese
// character. A failed check jumps to the missing label "FAIL_<n>"; a font
// number past the list ends with its report.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "e2e_runner_win.h"
#include "test_support.h"
#include "tools/qxasm/asm.h"

namespace {

// Built here rather than read from a file: this source's literals are
// compiled to Shift-JIS, the text the engine works in.
const char* kPrelude =
    "config width=320 height=240 show=1 title=\"text\"\n"
    "vars 1100\n"
    "error 108180 \"no label %s\"\n"
    "error 101240 \"font number %s %s %d %d\"\n"
    "command 13 EXIT (restart 0 0)\n"
    "command 42 GOTO (label 1 0)\n"
    "command 44 IF\n"
    "command 45 BRANCHEND\n"
    "command 48 END\n"
    "command 53 LET\n"
    "command 104 WAIT (frames 0 0) (ms 0 0)\n"
    "command 108 MSG (text 2 0)\n"
    "command 112 VAL (v 2 0)\n"
    "command 81 MEND (m 0 0)\n"
    "command 26 STYLE (slot 0 0) (font 0 0) (face 1 0) (aa 0 0) (ca 0 0) (cb 0 0) (grad 0 0) (orient 0 0) "
    "(blend 0 0) (size 0 0) (cell 0 0) (bold 0 0)\n"
    "command 27 FONTINFO (n 0 0) (q 0 0)*16 (text 1 0) (out 0 0)\n"
    "decl global v122 string = \"\"\n"
    "decl global v123 string = \"\"\n"
    "decl global v1000 int[8] = 0\n"
    "decl global v1001 string[4] = \"\"\n"
    "script 0 \"text.kzs\"\n"
    "label SYSTEM_START\n";

const char* kMessageScript =
    "cmd 27 ; 1 i : 1 ; 18 i : v1001[0]\n"
    "if v1001[0] != \"ＭＳ ゴシック\"\n"
    "  goto \"FAIL_1\"\n"
    "end\n"
    "cmd 108 ; 0 r : \"AB日本\"\n"
    "cmd 112 ; 0 i : 12\n"
    "let v1001[1] = s: v122\n"
    "let v1001[2] = s: v123\n"
    "if v1001[1] != \"AB日本12\"\n"
    "  goto \"FAIL_2\"\n"
    "end\n"
    "if v1001[2] != \"112211\"\n"
    "  goto \"FAIL_3\"\n"
    "end\n"
    "cmd 81 ; 0 i : 0\n"
    "let v1001[3] = s: v123\n"
    "if v1001[3] != \"\"\n"
    "  goto \"FAIL_4\"\n"
    "end\n"
    "cmd 26 ; 9 i : 24 ; 10 i : 24\n"
    "cmd 27 ; 8 i : 1 ; 18 i : v1000[0]\n"
    "if v1000[0] != 24\n"
    "  goto \"FAIL_5\"\n"
    "end\n"
    "cmd 27 ; 14 i : 1 ; 17 s : \"日\" ; 18 i : v1000[1]\n"
    "cmd 27 ; 15 i : 1 ; 17 s : \"日\" ; 18 i : v1000[2]\n"
    "if v1000[1] < 5 || v1000[1] > 24 || v1000[2] < 5 || v1000[2] > 24\n"
    "  goto \"FAIL_6\"\n"
    "end\n"
    "cmd 27 ; 11 i : 1 ; 18 i : v1000[3]\n"
    "if v1000[3] < 4\n"
    "  goto \"FAIL_7\"\n"
    "end\n"
    "exit 0\n";

// Every record but the shutdown and a missing-DLL box (a layer record too).
std::vector<TestLogRecord> RunScript(const std::string& body, uint32_t* exitCode) {
  std::vector<TestLogRecord> reports;
  EXPECT_TRUE(RunScriptGame(std::string(kPrelude) + body, exitCode, &reports));
  return reports;
}

TEST(TextE2E, MessageStreamAndFonts) {
  uint32_t code = 1;
  std::vector<TestLogRecord> reports = RunScript(kMessageScript, &code);
  EXPECT_TRUE(reports.empty()) << DescribeRecords(reports);
  EXPECT_EQ(code, 0u);
}

TEST(TextE2E, FontNumberPastTheList) {
  uint32_t code = 0;
  std::vector<TestLogRecord> reports = RunScript("cmd 26 ; 1 i : 100000\nexit 0\n", &code);
  ASSERT_EQ(reports.size(), 1u) << DescribeRecords(reports);
  EXPECT_EQ(reports[0].code, 101240u);
}

}  // namespace
