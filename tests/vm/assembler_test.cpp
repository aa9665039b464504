// The fixture assembler: its text form read back through the engine's own
// loaders gives the tables it meant to write, its files carry the layouts
// the loaders expect (scrambled sections, label buckets), and bad text is
// refused with the line it is on.
#include <gtest/gtest.h>
#include "files/decoding_tables.h"
#include "tools/qxasm/asm.h"
#include "vm_fixture.h"

namespace {

const char kFixture[] = R"(// every directive and operand kind once
config width=640 height=480 show=1 threaded=0 developer=1 title="Q\x83e" images=3,1 sounds=2
vars 1200 word=9
error 108180 "label %s missing"
error 101000 "range %s %s %I64d %d %d"
command 13 EXIT (restart 0 0)
command 15 EVAL (c 0 3)*3 (last 0 28)
command 66 EVALS (s 1 0) (raw 2 0) (skip 3 0)
command 120 LAST
errno "no error"
errno "EPERM"
keycode 65 97
decl global v0 int[16] = 0
decl global v1000 int[2,3] = -5 attr=2
decl global v1002 float = 2.5
decl kept v1003 string[4] = "ab" + str(12)
decl file=1 v1004 int = 77
script 0 "main.kzs" value=3
label SYSTEM_START
  cmd 15 ; 0 i : v1000[1, 2] + 5 * 2 ; 1 i x=3 : -(4) ; 3 f : 1.5 / #v1002
@42 cmd 66 op=513 ; 0 s : str(1.5) + "x" ; 1 r : "raw text" ; 2 j : END ; 4 t : raw{42 01 00 07}
label END block=2 loop=1
  framerate 30, 1
  exit 1
script 2 "third.kzs"
label SUB1
  cmd 121
  cmd 42 ; 0 s : "SUB1"
  cmd 43 ; 0 s : "END" ; 1 i : 2
  nop
  exit
)";

TEST(AssemblerTest, LoadedTablesEqualTheSource) {
  KzbinProgram p;
  std::string error;
  ASSERT_TRUE(AssembleText(kFixture, &p, &error)) << error;
  // File 1 was never written as a script: the list still has it, empty.
  ASSERT_EQ(p.scripts.size(), 3u);
  EXPECT_EQ(p.scripts[1].name, "");
  EXPECT_EQ(p.scripts[0].code[1].line, 42u);
  EXPECT_EQ(p.scripts[0].code[0].line, 20u);
  KzbinFiles files = WriteKzbin(p);
  ASSERT_EQ(LoadKzbinTables(files), 0) << g_LastReportCode;
  std::string meant = DumpProgram(p), loaded = DumpLoadedKzbin();
  EXPECT_EQ(loaded, meant);
  // Spot checks of what the dump is made of.
  for (const char* line : {"label 0 \"SYSTEM_START\" hash=674E0092 target=0 file=0 block=0 loop=0",
                           "label 1 \"END\" hash=6F71CDC6 target=2 file=0 block=2 loop=1",
                           "label 2 \"SUB1\" hash=77DB9DBD target=0 file=2",
                           "command 15 EVAL (c0 0 3) (c1 0 3) (c2 0 3) (last 0 28)",
                           "decl scope=3 attr=0 file=0 v1003 type=3 dims=[4]",
                           "decl scope=1 attr=2 file=0 v1000 type=1 dims=[2,3] init=FBFFFFFFFFFFFFFF",
                           "  id=2 type=1 extra=0 length=2 offset=0",  // the jump to END
                           "  id=0 type=3 extra=0 length=268435458 offset=0",  // goto resolved to label 2
                           "  id=0 type=1 extra=0 length=8 offset=9",  // call resolved to label 1 (type 1, extra 0)
                           "title=\"Q\\x83e\"", "images=0301000000000000 sounds=02000000", " 1: slot=66 argc=4 op=513 line=42"})
    EXPECT_NE(loaded.find(line), std::string::npos) << line;
  // The file's own bytes: the count header and the scrambled first instruction.
  for (const auto& f : files)
    if (f.first == "kzbin\\kzt00000.qbn") {
      ASSERT_GT(f.second.size(), kCodeSections + 4);
      EXPECT_EQ(ReadU32(f.second.data() + kCodeInstructionCount), 4u);
      BuildFileDecodingTables();
      const uint8_t plain[4] = {15, 3, 0, 0};
      for (int k = 0; k < 4; ++k) EXPECT_EQ(f.second[kCodeSections + k] ^ ScriptSectionKey[k], plain[k]);
    }
  FreeCompiledTables();
  ResetCoreFloor();
}

TEST(AssemblerTest, BadTextNamesItsLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"exit 0", "line 1: instruction exit outside a script"},
      {"script 0\n  frob 1", "line 2: unknown statement frob"},
      {"script 0\n  exit 1 +", "line 2: expression: operand expected"},
      {"script 0\n  exit 1, 2", "line 2: exit: too many operands"},
      {"script 0\n  framerate", "line 2: framerate: operand 1 missing"},
      {"script 0\n  cmd 66 ; 2 j : NOWHERE", "no label NOWHERE"},
      {"script 0\nlabel A\nscript 1\n  cmd 55 ; 1 j : A", "label A is in another file"},
      {"script 0\nlabel A\nlabel A", "line 3: label A given twice"},
      {"script 0\nscript 0", "line 2: script 0 given twice"},
      {"command 121 X", "line 1: command slot 0..120 expected"},
      {"decl global v70000 int = 1", "line 1: variable vN expected"},
      {"decl here v1 int = 1", "scope global, kept, file=N or scope=N expected"},
      {"decl global v1 int = 1.5", "integer initial value expected"},
      {"config width=wide", "bad number for width"},
      {"config colour=1", "unknown config key colour"},
      {"script 0\n  cmd 13 ; 0 q : 1", "unknown operand kind q"},
      {"script 0\n  cmd 13 ; 0 i : raw{4}", "hex byte expected"},
  };
  for (const Case& c : cases) {
    KzbinProgram p;
    std::string error;
    EXPECT_FALSE(AssembleText(c.text, &p, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
  }
}

// A form registered from outside (as the flow forms are) is found by its
// mnemonic, and its handler builds on the helpers.
bool TwoExits(AsmContext& ctx, const AsmInstructionForm& form, const std::string& operands, std::string* error) {
  for (int k = 0; k < 2; ++k) {
    uint32_t i = AsmEmit(ctx, (uint8_t)form.slot, 0);
    if (!AsmParseOperand(ctx, i, 'i', 0, operands, error)) return false;
  }
  return true;
}

TEST(AssemblerTest, FormsRegisterIntoTheTable) {
  AsmRegisterAllForms();
  AsmRegisterForm({"testtwoexits", 13, nullptr, TwoExits});
  AsmRegisterForm({"testtemplate", 15, "i0 s2 j1?", nullptr});
  KzbinProgram p;
  std::string error;
  ASSERT_TRUE(AssembleText("script 0\nlabel L\n testtwoexits 7\n testtemplate 1, \"a\", L\n testtemplate 2, \"b\"", &p,
                           &error))
      << error;
  const auto& code = p.scripts[0].code;
  ASSERT_EQ(code.size(), 4u);
  EXPECT_EQ(code[1].slot, 13);
  EXPECT_EQ(code[1].args[0].expr, Expr("7"));
  ASSERT_EQ(code[2].args.size(), 3u);
  EXPECT_EQ(code[2].args[1].id, 2);
  EXPECT_EQ(code[2].args[1].exprType, 3);
  EXPECT_TRUE(code[2].args[2].fixedLength);
  EXPECT_EQ(code[2].args[2].length, 0u);
  EXPECT_EQ(code[3].args.size(), 2u);
}

}  // namespace
