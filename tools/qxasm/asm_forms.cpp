// The basic instruction forms: the generic "cmd" that writes any slot with
// any argument records, and the small commands by name.
#include "tools/qxasm/asm.h"
#include <cctype>
#include <cstdlib>

namespace {
bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// Base 0 lets strtoll pick the radix from the prefix, so "0x10" gives 16 and "010" gives 8. The
// whole trimmed text must be used up: "12a" and an empty text fail.
bool Number(const std::string& text, int64_t* out) {
  std::string t = AsmTrim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  *out = (int64_t)strtoll(t.c_str(), &end, 0);
  return end && !*end;
}

// cmd SLOT [op=N] ; ID KIND [x=N] : OPERAND ; ...
// SLOT may be any byte (slots above 120 test the default binding).
bool GenericCommand(AsmContext& ctx, const AsmInstructionForm&, const std::string& operands, std::string* error) {
  std::vector<std::string> parts = AsmSplitOperands(operands, ';');
  std::vector<std::string> head = AsmSplitOperands(parts[0], ' ');
  // A slot of -1 means none has been read yet. The first bare word of the head becomes the slot, a
  // second one is refused, and op= may stand before or after it.
  int64_t slot = -1, operand = 0;
  for (const std::string& h : head) {
    if (h.empty()) continue;
    if (h.rfind("op=", 0) == 0) {
      if (!Number(h.substr(3), &operand) || operand < 0 || operand > 0xFFFF) return Fail(error, "bad op=");
    } else if (slot < 0) {
      if (!Number(h, &slot) || slot < 0 || slot > 255) return Fail(error, "slot 0..255 expected");
    } else
      return Fail(error, "unexpected " + h);
  }
  if (slot < 0) return Fail(error, "cmd needs a slot");
  // The head is fully checked before anything is emitted. The instruction has to exist before its
  // arguments, because AsmParseOperand adds to it by index.
  uint32_t index = AsmEmit(ctx, (uint8_t)slot, (uint16_t)operand);
  for (size_t k = 1; k < parts.size(); ++k) {
    const std::string& arg = parts[k];
    size_t colon = std::string::npos;
    // The first ':' outside quotes ends the record's header.
    for (size_t p = 0; p < arg.size(); ++p)
      if (arg[p] == ':') {
        colon = p;
        break;
      } else if (arg[p] == '"')
        break;
    // A quote met before any colon also ends up here. In 7 s x=2 : "a:b" the header is "7 s x=2 ",
    // and the colon inside the text stays in the operand.
    if (colon == std::string::npos) return Fail(error, "argument \"ID KIND [x=N] : operand\" expected");
    std::vector<std::string> words = AsmSplitOperands(arg.substr(0, colon), ' ');
    int64_t id = -1, extra = 0;
    char kind = 'i';
    for (const std::string& w : words) {
      if (w.empty()) continue;
      if (w.rfind("x=", 0) == 0) {
        if (!Number(w.substr(2), &extra) || extra < 0 || extra > 255) return Fail(error, "bad x=");
      } else if (id < 0) {
        if (!Number(w, &id) || id < 0 || id > 255) return Fail(error, "argument id 0..255 expected");
      } else if (w.size() == 1) {
        // Any single character after the id is taken as the kind, and without one the kind stays
        // 'i'. Words are told apart by order, so the id must come first.
        kind = w[0];
      } else
        return Fail(error, "unexpected " + w);
    }
    if (id < 0) return Fail(error, "argument id expected");
    if (!AsmParseOperand(ctx, index, kind, (uint8_t)id, AsmTrim(arg.substr(colon + 1)), error)) return false;
    // This relies on the operand just parsed being the last record. It is written even without x=,
    // as 0.
    AsmInstruction(ctx, index).args.back().extra = (uint8_t)extra;
  }
  return true;
}
}  // namespace

// The -1 for cmd is only a placeholder: GenericCommand ignores its form and takes the slot from
// the source line.
void RegisterBasicForms() {
  static const AsmInstructionForm forms[] = {
      {"cmd", -1, nullptr, GenericCommand},
      {"nop", 0, "", nullptr},
      {"exit", 13, "i0?", nullptr},
      {"framerate", 28, "i0 i1?", nullptr},
  };
  for (const AsmInstructionForm& f : forms) AsmRegisterForm(f);
}
