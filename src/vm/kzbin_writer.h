// Writing compiled kzbin files from an in-memory description: the fixture
// and sample-game side of the layouts in kzbin_format.h (the assembler
// tools/qxasm and the tests use it). Also the infix-to-postfix compiler of
// the assembler's expressions. Not used by the engine itself.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct KzbinCommandArg {
  std::string name;
  uint8_t type = 0;
  uint8_t check = 0;
};
struct KzbinCommand {
  bool defined = false;
  std::string name;
  std::vector<KzbinCommandArg> args;
};
struct KzbinDeclaration {
  uint8_t scope = 1, attribute = 0;
  uint16_t file = 0, variable = 0;
  uint8_t type = 1;
  std::vector<uint32_t> dims;
  int64_t intValue = 0;
  double floatValue = 0;
  std::vector<uint8_t> stringExpr;
};
struct KzbinLabel {
  std::string name;
  uint32_t target = 0;
  uint16_t file = 0;
  uint8_t blockDepth = 0, loopDepth = 0;
};
struct KzbinArgument {
  uint8_t id = 0, exprType = 1, extra = 0;
  std::vector<uint8_t> expr;
  bool fixedLength = false;  // length field given directly (jump targets)
  uint32_t length = 0;
};
struct KzbinInstruction {
  uint8_t slot = 0;
  uint16_t operand = 0;
  uint32_t line = 0;
  std::vector<KzbinArgument> args;
};
struct KzbinScript {
  uint32_t number = 0;
  std::string name;
  uint32_t value = 0;
  std::vector<KzbinInstruction> code;
};
struct KzbinConfig {
  uint32_t width = 800, height = 600, windowByte = 1, threaded = 0, developer = 0, sound = 0, resizable = 0,
           frameStyle = 0, unused = 0, looseUnpacked = 0, loosePacked = 0;
  uint8_t imageOrder[8] = {1, 2, 3, 4, 5, 6, 0, 0};
  uint8_t soundOrder[4] = {1, 2, 0, 0};
  std::string title = "QUELIX";
};
struct KzbinProgram {
  KzbinConfig config;
  std::vector<std::pair<uint32_t, std::string>> errors;
  KzbinCommand commands[121];
  std::vector<std::string> errnoTexts;  // padded to 37
  uint8_t keyCodes[256];
  uint32_t variableCount = 1100;  // N
  uint32_t variableWord = 0;
  std::vector<KzbinDeclaration> declarations;
  std::vector<KzbinLabel> labels;
  std::vector<KzbinScript> scripts;
  KzbinProgram();
};

typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> KzbinFiles;

std::vector<uint8_t> WriteKzcfg(const KzbinConfig& c);
std::vector<uint8_t> WriteKze(const KzbinProgram& p);
std::vector<uint8_t> WriteKzc(const KzbinProgram& p);
std::vector<uint8_t> WriteKzt(const KzbinProgram& p);
std::vector<uint8_t> WriteKztList(const KzbinProgram& p);
std::vector<uint8_t> WriteKzv(const KzbinProgram& p);
// Labels are written sorted (stably) by the top byte of their hash; the
// returned order gives each input label's number.
std::vector<uint8_t> WriteKzl(const KzbinProgram& p, std::vector<uint32_t>* numbers = nullptr);
std::vector<uint8_t> WriteScriptCode(const KzbinScript& s, bool scramble = true);
// Every file, named as the engine asks for it ("kzbin\...").
KzbinFiles WriteKzbin(const KzbinProgram& p);
// The label table order: stable sort by hash >> 24.
std::vector<KzbinLabel> SortedLabels(const std::vector<KzbinLabel>& labels);

// Infix expression to postfix bytecode. Grammar (loosest first):
//   || && == != < > <= >= | ^ & + - * / % unary- ; primaries: integers,
//   decimals (with '.'), "strings" (bytes as written, \ escapes kept),
//   vN, vN[i, j], `vN / #vN (reference prefixes), @vN (assignment target),
//   str(x), num(x), raw{42 01 00 05} (bytes as hex), (x).
// Nesting (parentheses, index brackets, str()/num(), unary minus) is bounded
// by kExpressionNestingMax, the evaluator's limit of open index brackets.
// Returns false with a message on a syntax error; its column counts from
// columnBase, the position of the text in its source line.
constexpr int kExpressionNestingMax = 127;
bool CompileExpression(const std::string& text, std::vector<uint8_t>* out, std::string* error,
                       size_t columnBase = 0);

// Expression record helpers.
void EmitRecord(std::vector<uint8_t>* out, uint8_t op, const uint8_t* operand, size_t length);
void EmitInt(std::vector<uint8_t>* out, int64_t v);
void EmitFloat(std::vector<uint8_t>* out, double v);
void EmitString(std::vector<uint8_t>* out, const std::string& text);
void EmitVariable(std::vector<uint8_t>* out, uint8_t op, uint8_t prefix, uint16_t var);
