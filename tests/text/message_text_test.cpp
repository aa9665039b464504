// The message text stream driven by scripts: literal text and values with
// their codes, the end marker and the reset at the thread's next turn,
// reads and writes of variables 122 and 123, the length limits with their
// errors (the stream unchanged), and the style command with its mirror of
// slot 0 and the font-info queries.
#include <gtest/gtest.h>
#include <string>
#include "text/message_text.h"
#include "text/text_slots.h"
#include "tools/qxasm/asm.h"
#include "vm/system_variables.h"
#include "../vm/vm_fixture.h"

namespace {

std::string Str(uint32_t id) {
  char buffer[kMessageBufferSize + 16] = "";
  ReadSystemStringVariable(id, buffer, sizeof buffer, 0);
  return buffer;
}

const char* kPrelude =
    "config width=320 height=240\n"
    "vars 1100\n"
    "error 102000 \"too long\"\n"
    "error 102030 \"value too long\"\n"
    "error 101010 \"font %s %s %d %d\"\n"
    "error 101240 \"font %s %s %d %d\"\n"
    "command 13 EXIT (restart 0 0)\n"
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
    "decl global v1000 int[20] = 0\n"
    "decl global v1001 string[4] = \"\"\n"
    "script 0 \"m.kzs\"\n"
    "label SYSTEM_START\n";

class MessageTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCoreFloor();
    ASSERT_EQ(CreateTextStreamRecord(), 0);
    InitTextTables();
    const char* names[] = {"DejaVu Sans", "ＭＳ ゴシック", "IPAGothic"};
    const uint8_t jp[] = {0, 1, 1}, pitch[] = {1, 0, 0};
    ASSERT_EQ(SetFontList(3, names, jp, pitch), 0);
    ChooseDefaultSlotFonts();
  }
  void TearDown() override {
    ResetVmFloor();
    FreeTextStreamRecord();
    FreeFontList();
    ResetCoreFloor();
  }
  void Run(const std::string& body, int passes = 1) {
    ASSERT_NO_FATAL_FAILURE(StartScriptText(kPrelude + body));
    RunPasses(passes);
  }
  int64_t Int(int64_t i) { return GetIntElement(1000, i); }
  std::string Text(int64_t i) {
    const char* s = GetStringElement(1001, i);
    return s ? s : "";
  }
};

TEST_F(MessageTextTest, TextValuesCodesAndReset) {
  ASSERT_NO_FATAL_FAILURE(Run("cmd 108 ; 0 r : \"AB\"\n"
      "cmd 108 ; 0 r : \"\\x8a\\xbf\\x8e\\x9a\"\n"
      "cmd 112 ; 0 i : 12\n"
      "cmd 112 ; 0 f : 1.5\n"
      "cmd 112 ; 0 s : \"ab\"\n"
      "let v1001[0] = s: v122\n"
      "let v1001[1] = s: v123\n"
      "cmd 81 ; 0 i : 7\n"
      "let v1001[2] = s: v123\n"
      "wait 1\n"
      "let v1001[3] = s: v122\n"
      "exit 0\n",
      6));
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(Text(0), "AB\x8a\xbf\x8e\x9a" "121.500000ab");
  EXPECT_EQ(Text(1), "1122" "11" "11111111" "11");
  // The end command ends the turn: the rest runs at the next one, after the
  // reset emptied the stream.
  EXPECT_EQ(Text(2), "");
  EXPECT_EQ(Text(3), "");
  EXPECT_EQ(MessageTextStream->charCount, 0);
  // A value's control bytes become blanks; its two-byte characters stay whole.
  ASSERT_EQ(AppendMessageValueText("a\tb\x82\xa0\x7f", 6), 0u);
  EXPECT_EQ(Str(122), "a b\x82\xa0 ");
  EXPECT_EQ(Str(123), "11121");
}

TEST_F(MessageTextTest, EndMarkerIsReadableUntilTheNextTurn) {
  ASSERT_NO_FATAL_FAILURE(Run("cmd 108 ; 0 r : \"Hi\"\n"
      "cmd 81 ; 0 i : 7\n"
      "exit 0\n"));
  EXPECT_EQ(Str(122), "Hi");
  EXPECT_EQ(Str(123), "11E");
  EXPECT_EQ(MessageTextStream->resetPending, 1);
  EXPECT_EQ(g_CurrentThread->textResetRequest, 1);
  EXPECT_NE(g_CurrentThread->messageMarker[1], 0u);  // the record's length word
  RunPasses(1);
  EXPECT_EQ(Str(122), "");
  EXPECT_EQ(Str(123), "");
}

TEST_F(MessageTextTest, AssignmentsReplaceTheBuffers) {
  ASSERT_NO_FATAL_FAILURE(Run("let v122 = s: \"xyz\"\n"
      "cmd 108 ; 0 r : \"Q\"\n"
      "let v123 = s: \"2\"\n"
      "exit 0\n"));
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(Str(122), "xyzQ");
  EXPECT_EQ(Str(123), "2");
  EXPECT_EQ(MessageTextStream->charCount, 4);
}

TEST_F(MessageTextTest, LengthLimits) {
  // 8189 bytes, then one more: exactly 8190 is accepted.
  std::string body = "let v1001[0] = s: \"" + std::string(4000, 'a') + "\"\n";
  ASSERT_EQ(AppendMessageLiteral(std::string(8189, 'a').c_str(), 8189), 0u);
  EXPECT_EQ(AppendMessageValueText("b", 1), 102000u);  // a value may not reach 8190
  EXPECT_EQ(AppendMessageLiteral("b", 1), 0u);
  EXPECT_EQ(MessageTextStream->charCount, 8190);
  EXPECT_EQ(AppendMessageLiteral("c", 1), 102000u);
  EXPECT_EQ(MessageTextStream->charCount, 8190);
  EXPECT_EQ(MessageTextStream->chars[8190], 0);
  // End markers stop at the buffer's last byte, which stays the terminator.
  for (int i = 0; i < 5; ++i) AppendMessageEnd();
  EXPECT_EQ(MessageTextStream->codeCount, kMessageBufferSize - 1);
  EXPECT_EQ(MessageTextStream->codes[kMessageBufferSize - 1], 0);
  ForceTextStreamReset();
  EXPECT_EQ(MessageTextStream->codeCount, 0);
  // End markers of other threads in the same frame lengthen the codes past
  // the text: a literal that fits the text but not the codes is refused.
  ASSERT_EQ(AppendMessageLiteral(std::string(8000, 'a').c_str(), 8000), 0u);
  for (int i = 0; i < 100; ++i) AppendMessageEnd();
  EXPECT_EQ(AppendMessageLiteral(std::string(100, 'a').c_str(), 100), 102000u);
  EXPECT_EQ(MessageTextStream->charCount, 8000);
  EXPECT_EQ(AppendMessageLiteral(std::string(80, 'a').c_str(), 80), 0u);
  ForceTextStreamReset();
  std::string big(1025, 'v');
  EXPECT_EQ(AppendMessageValueText(big.c_str(), big.size()), 102030u);
  EXPECT_EQ(AppendMessageValueText(big.c_str(), 1024), 0u);
  // Through a script: the report is fatal and the stream stays as it was.
  ForceTextStreamReset();
  ASSERT_EQ(AppendMessageLiteral(std::string(8189, 'a').c_str(), 8189), 0u);
  MessageTextStream->resetPending = 0;
  ASSERT_NO_FATAL_FAILURE(StartScriptText(std::string(kPrelude) + "cmd 108 ; 0 r : \"xy\"\nexit 0\n"));
  RunPasses(1);
  EXPECT_EQ(g_LastReportCode, 102000u);
  EXPECT_EQ(MessageTextStream->charCount, 8189);
}

TEST_F(MessageTextTest, StyleCommandAndMirror) {
  ASSERT_NO_FATAL_FAILURE(Run("cmd 26 ; 4 i x=0 : 0xFFFFF0\n"
      "cmd 26 ; 4 i x=1 : 100\n"
      "cmd 27 ; 3 i : 1 ; 18 i : v1000[0]\n"
      "cmd 26 ; 5 i : 5\n"
      "cmd 26 ; 5 i x=2 : 10\n"
      "cmd 27 ; 4 i : 1 ; 18 i : v1000[1]\n"
      "cmd 26 ; 0 i : 3 ; 9 i : 500 ; 10 i x=3 : 1000 ; 6 i : 99\n"
      "cmd 27 ; 8 i : 1 ; 18 i : v1000[2]\n"
      "cmd 26 ; 9 i : 300 ; 11 i x=1 : 5 ; 3 i : 0x100\n"
      "cmd 27 ; 8 i : 1 ; 18 i : v1000[3]\n"
      "cmd 27 ; 10 i : 1 ; 18 i : v1000[4]\n"
      "cmd 27 ; 2 i : 1 ; 18 i : v1000[5]\n"
      "cmd 27 ; 11 i : 1 ; 18 i : v1000[6]\n"
      "cmd 27 ; 1 i : 1 ; 18 i : v1001[0]\n"
      "cmd 27 ; 0 i : 3 ; 1 i : 1 ; 18 i : v1001[1]\n"
      "cmd 27 ; 0 i : 2 ; 13 i : 1 ; 18 i : v1000[7]\n"
      "cmd 27 ; 12 i : 1 ; 18 i : v1000[8]\n"
      "cmd 26 ; 0 i : 1 ; 2 s : \"IPAGothic\"\n"
      "cmd 26 ; 0 i : 2 ; 1 i : 1\n"
      "cmd 26 ; 0 i : 4 ; 2 s : \"nothing\"\n"
      "exit 0\n"));
  EXPECT_EQ(g_LastReportCode, 0u);
  EXPECT_EQ(Int(0), 0xFFFFFF);  // add held at the maximum
  EXPECT_EQ(Int(1), 0);         // subtract held at 0
  EXPECT_EQ(Int(2), 20);        // slot 3's changes do not reach the mirror
  EXPECT_EQ(TextSlots[3].size, 256);
  EXPECT_EQ(TextSlots[3].cellHeight, 256);
  EXPECT_EQ(TextSlots[3].gradientType, 8);
  EXPECT_EQ(Int(3), 256);  // a set above 256 is held to the table
  EXPECT_EQ(Int(4), 1);
  EXPECT_EQ(Int(5), 0);    // the anti-alias value's low byte
  EXPECT_EQ(Int(6), 3);
  EXPECT_EQ(Text(0), "ＭＳ ゴシック");
  EXPECT_EQ(Text(1), "IPAGothic");
  EXPECT_EQ(Int(7), 1);
  EXPECT_EQ(Int(8), 0);
  EXPECT_EQ(TextSlots[1].fontIndex, 2);
  EXPECT_EQ(TextSlots[2].fontIndex, 0);
  EXPECT_EQ(TextSlots[4].fontIndex, 1);
  EXPECT_EQ(g_CurrentTextSlot, 0);
  EXPECT_EQ(MessageTextStream->colourB, 0);
}

TEST_F(MessageTextTest, FontNumberErrors) {
  struct Case { const char* line; uint32_t code; } cases[] = {
      {"cmd 26 ; 0 i : 3 ; 1 i : 0\n", 101010},
      {"cmd 26 ; 1 i : 4\n", 101240},
      {"cmd 27 ; 0 i : 4 ; 1 i : 1 ; 18 i : v1000[0]\n", 101240},
      {"cmd 27 ; 0 i : -1 ; 13 i : 1 ; 18 i : v1000[0]\n", 101010},
      {"cmd 26 ; 1 i : 3\n", 0},
  };
  for (const Case& k : cases) {
    ASSERT_NO_FATAL_FAILURE(Run(std::string(k.line) + "exit 0\n"));
    EXPECT_EQ(g_LastReportCode, k.code) << k.line;
    EXPECT_EQ(g_CurrentTextSlot, 0) << k.line;
  }
  EXPECT_EQ(TextSlots[0].fontIndex, 2);
}

}  // namespace
