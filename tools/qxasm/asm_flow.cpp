// Instruction forms of the flow-control and declaration commands (blocks,
// loops, goto, gosub, return, dim, let). Registered into the form table.
//
//   if COND / elif COND / else / end          IF, ELSE, branch ends, END
//   loop COUNT / endloop                      LOOP, LOOP END
//   break [n]  continue [n]  loopbreak [n]  loopcontinue [n]
//   goto LABEL_EXPR                           e.g. goto "L" + str(v1000)
//   gosub LABEL_EXPR [, i:E] [, f:E] [, s:E]  parameters in order per kind;
//                                             "i:" alone passes an absent one
//   return [i:E] [, f:E] [, s:E]
//   dim|dimf|dims vN[SIZES] = [k:]E           declarations (k = i f s t)
//   let TARGET OP [k:]E                       OP one of = += -= *= /= %= &= |= ^=
//   labelexists NAME_EXPR, OUT[, GO]  wait FRAMES[, MS]  flownop
//
// The assembler computes the jump fields (next branch, END, LOOP END), puts
// a branch end before every elif/else, counts the lexical depths that
// labels record and packs the parameter counts into the operand word.
#include "tools/qxasm/asm.h"
#include <cstring>

namespace {

enum BlockKind { kIfBlock = 1, kLoopBlock = 2 };

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The jump field an open IF chain still has to fill with the next branch.
struct NextField {
  uint32_t instruction, arg;
};

void SetJump(AsmContext& ctx, uint32_t instruction, uint32_t arg, uint32_t target) {
  KzbinArgument& a = AsmInstruction(ctx, instruction).args[arg];
  a.fixedLength = true;
  a.length = target;
}

// "k:expr" with k one of i f s t gives that kind; otherwise the default.
void SplitKind(const std::string& text, char fallback, char* kind, std::string* expr) {
  std::string t = AsmTrim(text);
  if (t.size() >= 2 && t[1] == ':' && strchr("ifst", t[0])) {
    *kind = t[0];
    *expr = AsmTrim(t.substr(2));
  } else {
    *kind = fallback;
    *expr = t;
  }
}

bool If(AsmContext& ctx, const AsmInstructionForm&, const std::string& ops, std::string* error) {
  if (AsmTrim(ops).empty()) return Fail(error, "if needs a condition");
  uint32_t index = AsmEmit(ctx, 44, 0);
  if (!AsmParseOperand(ctx, index, 'i', 0, ops, error) || !AsmParseOperand(ctx, index, 'j', 1, "0", error) ||
      !AsmParseOperand(ctx, index, 'j', 2, "0", error))
    return false;
  AsmBlock b;
  b.kind = kIfBlock;
  b.start = index;
  b.sourceLine = ctx.sourceLine;
  b.pending.push_back({index, 1});  // the next branch field
  ctx.blocks.push_back(b);
  ctx.blockDepth++;
  return true;
}

// elif and else: the branch before ends with a branch end; the field that
// names the next branch now points here.
bool Else(AsmContext& ctx, const AsmInstructionForm& form, const std::string& ops, std::string* error) {
  bool conditional = strcmp(form.mnemonic, "elif") == 0;
  if (ctx.blocks.empty() || ctx.blocks.back().kind != kIfBlock) return Fail(error, std::string(form.mnemonic) + " outside an if");
  AsmBlock& b = ctx.blocks.back();
  if (b.value) return Fail(error, std::string(form.mnemonic) + " after else");
  if (conditional == AsmTrim(ops).empty()) return Fail(error, conditional ? "elif needs a condition" : "else takes no operand");
  AsmEmit(ctx, 45, 0);
  uint32_t index = AsmEmit(ctx, 11, 0);
  for (auto& p : b.pending) SetJump(ctx, p.first, p.second, index);
  b.pending.clear();
  if (conditional) {
    if (!AsmParseOperand(ctx, index, 'i', 0, ops, error) || !AsmParseOperand(ctx, index, 'j', 1, "0", error))
      return false;
    b.pending.push_back({index, 1});
  } else {
    b.value = 1;  // a plain else closes the chain
  }
  return true;
}

bool End(AsmContext& ctx, const AsmInstructionForm&, const std::string& ops, std::string* error) {
  if (!AsmTrim(ops).empty()) return Fail(error, "end takes no operand");
  if (ctx.blocks.empty() || ctx.blocks.back().kind != kIfBlock) return Fail(error, "end without an open if");
  uint32_t index = AsmEmit(ctx, 48, 0);
  SetJump(ctx, ctx.blocks.back().start, 2, index);
  // A last conditional branch that fails goes to the END: its field stays 0.
  ctx.blocks.pop_back();
  ctx.blockDepth--;
  return true;
}

bool Loop(AsmContext& ctx, const AsmInstructionForm&, const std::string& ops, std::string* error) {
  if (AsmTrim(ops).empty()) return Fail(error, "loop needs a count");
  uint32_t index = AsmEmit(ctx, 55, 0);
  if (!AsmParseOperand(ctx, index, 'i', 0, ops, error) || !AsmParseOperand(ctx, index, 'j', 1, "0", error))
    return false;
  AsmBlock b;
  b.kind = kLoopBlock;
  b.start = index;
  b.sourceLine = ctx.sourceLine;
  ctx.blocks.push_back(b);
  ctx.loopDepth++;
  return true;
}

bool EndLoop(AsmContext& ctx, const AsmInstructionForm&, const std::string& ops, std::string* error) {
  if (!AsmTrim(ops).empty()) return Fail(error, "endloop takes no operand");
  if (ctx.blocks.empty() || ctx.blocks.back().kind != kLoopBlock) return Fail(error, "endloop without an open loop");
  uint32_t index = AsmEmit(ctx, 58, 0);
  SetJump(ctx, ctx.blocks.back().start, 1, index);
  ctx.blocks.pop_back();
  ctx.loopDepth--;
  return true;
}

// Parameters "i:E", "f:E", "s:E" in order of appearance within each kind;
// an empty expression counts the parameter but passes nothing.
bool Parameters(AsmContext& ctx, uint32_t index, const std::vector<std::string>& items, int intId, int floatId,
                int stringId, std::string* error) {
  int counts[3] = {0, 0, 0};
  for (const std::string& item : items) {
    std::string t = AsmTrim(item);
    if (t.size() < 2 || t[1] != ':' || !strchr("ifs", t[0])) return Fail(error, "parameter i:E, f:E or s:E expected");
    int k = t[0] == 'i' ? 0 : t[0] == 'f' ? 1 : 2;
    int base = k == 0 ? intId : k == 1 ? floatId : stringId;
    if (counts[k] >= 16) return Fail(error, "at most 16 parameters of a kind");
    int id = base + counts[k]++;
    std::string expr = AsmTrim(t.substr(2));
    if (expr.empty()) continue;
    if (!AsmParseOperand(ctx, index, t[0], (uint8_t)id, expr, error)) return false;
  }
  int i = counts[0], f = counts[1], s = counts[2];
  AsmInstruction(ctx, index).operand =
      (uint16_t)(((f >> 2) & 7) | ((i & 31) << 3) | ((s & 31) << 9) | ((f & 3) << 14));
  return true;
}

bool Gosub(AsmContext& ctx, const AsmInstructionForm&, const std::string& ops, std::string* error) {
  std::vector<std::string> items = AsmSplitOperands(ops);
  if (items.empty() || items[0].empty()) return Fail(error, "gosub needs a label");
  uint32_t index = AsmEmit(ctx, 43, 0);
  if (!AsmParseOperand(ctx, index, 's', 0, items[0], error)) return false;
  items.erase(items.begin());
  return Parameters(ctx, index, items, 1, 17, 33, error);
}

bool Return(AsmContext& ctx, const AsmInstructionForm&, const std::string& ops, std::string* error) {
  std::vector<std::string> items;
  if (!AsmTrim(ops).empty()) items = AsmSplitOperands(ops);
  uint32_t index = AsmEmit(ctx, 79, 0);
  return Parameters(ctx, index, items, 0, 16, 32, error);
}

bool Declare(AsmContext& ctx, const AsmInstructionForm& form, const std::string& ops, std::string* error) {
  size_t eq = ops.find('=');
  if (eq == std::string::npos) return Fail(error, std::string(form.mnemonic) + " vN[sizes] = value expected");
  uint32_t index = AsmEmit(ctx, (uint8_t)form.slot, 0);
  char kind;
  std::string value;
  SplitKind(ops.substr(eq + 1), form.slot == 25 ? 'f' : form.slot == 92 ? 's' : 'i', &kind, &value);
  return AsmParseOperand(ctx, index, 'i', 0, AsmTrim(ops.substr(0, eq)), error) &&
         AsmParseOperand(ctx, index, kind, 1, value, error);
}

bool Let(AsmContext& ctx, const AsmInstructionForm&, const std::string& ops, std::string* error) {
  static const char* const kOperators[9] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
  // The operator is the first one outside brackets and quotes.
  int depth = 0;
  bool quoted = false;
  size_t at = std::string::npos, length = 0;
  int op = -1;
  for (size_t p = 0; p < ops.size() && op < 0; ++p) {
    char c = ops[p];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '[' || c == '(') ++depth;
    if (c == ']' || c == ')') --depth;
    if (depth != 0) continue;
    for (int k = 8; k >= 0; --k) {
      size_t n = strlen(kOperators[k]);
      if (ops.compare(p, n, kOperators[k]) == 0 && (n == 2 || (p + 1 < ops.size() && ops[p + 1] != '='))) {
        op = k;
        at = p;
        length = n;
        break;
      }
    }
  }
  if (op < 0) return Fail(error, "let TARGET OP value expected");
  uint32_t index = AsmEmit(ctx, 53, 0);
  char kind;
  std::string value;
  SplitKind(ops.substr(at + length), 'i', &kind, &value);
  if (!AsmParseOperand(ctx, index, 'i', 0, AsmTrim(ops.substr(0, at)), error) ||
      !AsmParseOperand(ctx, index, kind, 1, value, error))
    return false;
  AsmInstruction(ctx, index).args[0].extra = (uint8_t)op;
  return true;
}

bool CheckClosed(AsmContext& ctx, std::string* error) {
  if (ctx.blocks.empty()) return true;
  const AsmBlock& b = ctx.blocks.back();
  return Fail(error, std::string(b.kind == kIfBlock ? "if" : "loop") + " of line " + std::to_string(b.sourceLine) +
                         " is not closed");
}

}  // namespace

void RegisterFlowForms() {
  static const AsmInstructionForm forms[] = {
      {"if", 44, nullptr, If},
      {"elif", 11, nullptr, Else},
      {"else", 11, nullptr, Else},
      {"end", 48, nullptr, End},
      {"loop", 55, nullptr, Loop},
      {"endloop", 58, nullptr, EndLoop},
      {"break", 46, "i0?", nullptr},
      {"continue", 47, "i0?", nullptr},
      {"loopbreak", 56, "i0?", nullptr},
      {"loopcontinue", 57, "i0?", nullptr},
      {"goto", 42, "s0", nullptr},
      {"gosub", 43, nullptr, Gosub},
      {"return", 79, nullptr, Return},
      {"dim", 50, nullptr, Declare},
      {"dimf", 25, nullptr, Declare},
      {"dims", 92, nullptr, Declare},
      {"let", 53, nullptr, Let},
      {"labelexists", 52, "s0 i1 i2?", nullptr},
      {"wait", 104, "i0 i1?", nullptr},
      {"flownop", 51, "", nullptr},
  };
  for (const AsmInstructionForm& f : forms) AsmRegisterForm(f);
  AsmRegisterScriptEndHook(CheckClosed);
}
