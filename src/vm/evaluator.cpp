/*
 * Runs postfix expression bytecode and turns it into an integer, a double or a string. An Eval
 * entry point picks the arithmetic through g_Eval.kind, RunExpression resets the shared state and
 * sends the records one by one to handlers in ExprOpcodeTable, and these push, combine and replace
 * stack entries until the answer stands in entry 0. Variable handlers also leave the addressed
 * variable and element in g_Eval, in the form the assignment functions take. InitEvalTables and
 * InitAssignOpTables must run before their tables are called through; the opcode table fills
 * itself on first use. The state is one global, so a result must be taken before the next
 * evaluation.
 */
#include "vm/evaluator.h"
#include "core/error_report.h"
#include "core/object_path.h"
#include "vm/kzbin_format.h"
#include "vm/system_variables.h"
#include "vm/variables.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

EvalState g_Eval;
ExprOpHandler ExprOpcodeTable[256];
// Indexed by the expression's type byte. EvalDoubleTable and EvalFloatTable both give a double but
// differ for types 1 and 3: the first calculates in integers and converts the answer, the second
// calculates in doubles, so 7 / 2 gives 3.0 or 3.5.
EvalIntFn EvalIntTable[256];
EvalDoubleFn EvalDoubleTable[256];
EvalDoubleFn EvalFloatTable[256];
EvalStringFn EvalStringTable[256];
IntAssignOp IntAssignOpTable[9];
FloatAssignOp FloatAssignOpTable[9];

// Bytecode that does not hold together (short records, stack or bracket
// overflow, too many strings) is reported like an unknown opcode: the
// expression is damaged either way.
static int Fail(uint32_t code) {
  // The -1 passes up through the handler to RunExpression, which stops there, so "return
  // Fail(...)" both reports the error and ends the expression.
  ReportScriptError(code, 1);
  return -1;
}
static int Damaged() { return Fail(900030); }

// The odd kinds 1 and 3 calculate in integers, 2 and 4 in doubles, but between an opening and its
// closing bracket the mode is integer whatever the kind. A pushed number fills just one of i and f
// and the other keeps stale data, so reader and writer of an entry must agree on this mode.
static inline bool IntMode() { return (g_Eval.kind & 1) || g_Eval.bracketDepth > 0; }

// Integer arithmetic wraps as the machine does instead of being undefined.
static inline int64_t WrapAdd(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }
static inline int64_t WrapSub(int64_t a, int64_t b) { return (int64_t)((uint64_t)a - (uint64_t)b); }
static inline int64_t WrapMul(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }
static inline int64_t SafeDiv(int64_t a, int64_t b) {
  if (b == 0) return 0;
  if (b == -1) return WrapSub(0, a);  // INT64_MIN / -1 would trap
  return a / b;
}
static inline int64_t SafeMod(int64_t a, int64_t b) {
  // Division by -1 leaves no remainder; answering it here avoids the trap of INT64_MIN % -1.
  if (b == 0 || b == -1) return 0;
  return a % b;
}

static char* StringSlot(uint16_t slot) { return g_Eval.strings[slot]; }

static int AllocStringSlot(uint16_t* out) {
  // Slots are handed out in rising order from 1, because 0 in an entry's str means a number. A
  // buffer is allocated the first time its slot is needed and then kept, so later expressions
  // overwrite its text.
  uint16_t slot = g_Eval.nextString;
  if (slot >= kEvalStringSlots) return Damaged();
  if (!g_Eval.strings[slot]) {
    g_Eval.strings[slot] = (char*)malloc(kEvalStringSize);
    if (!g_Eval.strings[slot]) return Fail(100010);
  }
  g_Eval.nextString = (uint16_t)(slot + 1);
  *out = slot;
  return 0;
}

int PushStringValue(int position, const char* text, size_t length) {
  // Overwrites the entry at position and leaves depth alone: PushString raises depth itself, while
  // OpToString replaces the top entry. Text longer than 4095 bytes is cut to leave room for the
  // zero.
  if (position < 0 || position >= kEvalStackMax) return Damaged();
  uint16_t slot;
  if (AllocStringSlot(&slot) != 0) return -1;
  if (length > kEvalStringSize - 1) length = kEvalStringSize - 1;
  memcpy(g_Eval.strings[slot], text, length);
  g_Eval.strings[slot][length] = 0;
  g_Eval.stringLengths[slot] = (uint16_t)length;
  EvalEntry& e = g_Eval.stack[position];
  // With both number fields at zero, a string counts as 0 in operators that look at the numbers
  // without checking str, such as OpSub.
  e.i = 0;
  e.f = 0;
  e.str = slot;
  return 0;
}

static inline int PushInt(int64_t v) {
  if (g_Eval.depth >= kEvalStackMax) return Damaged();
  EvalEntry& e = g_Eval.stack[g_Eval.depth++];
  e.str = 0;
  if (IntMode())
    e.i = v;
  else
    e.f = (double)v;
  return 0;
}

static inline int PushDouble(double v) {
  if (g_Eval.depth >= kEvalStackMax) return Damaged();
  EvalEntry& e = g_Eval.stack[g_Eval.depth++];
  e.str = 0;
  if (IntMode())
    e.i = TruncateToInt64(v);
  else
    e.f = v;
  return 0;
}

static inline int PushString(const char* text, size_t length) {
  if (g_Eval.depth >= kEvalStackMax) return Damaged();
  if (PushStringValue(g_Eval.depth, text, length) != 0) return -1;
  g_Eval.depth++;
  return 0;
}

// ---------------------------------------------------------------- literals

static int OpLiteralInt(const uint8_t* op, uint32_t n) {
  // The operand length, not the opcode, decides the width, and the value is sign-extended: the
  // single byte 0xFF gives -1.
  int64_t v;
  switch (n) {
    case 1: v = (int8_t)op[0]; break;
    case 2: v = (int16_t)ReadU16(op); break;
    case 4: v = (int32_t)ReadU32(op); break;
    case 8: v = (int64_t)ReadU64(op); break;
    default: return Damaged();
  }
  return PushInt(v);
}

static int OpLiteralFloat(const uint8_t* op, uint32_t n) {
  if (n != 8) return Damaged();
  return PushDouble(ReadF64(op));
}

// Characters up to the closing quote, bounded by the record and by the
// string slot.
static int OpLiteralString(const uint8_t* op, uint32_t n) {
  if (g_Eval.depth >= kEvalStackMax) return Damaged();
  uint16_t slot;
  if (n < 1) return Damaged();
  if (AllocStringSlot(&slot) != 0) return -1;
  char* out = StringSlot(slot);
  // The operand begins with the quote character itself, so the same character closes the text and
  // the other kind of quote is ordinary inside it. Without a closing quote the text ends with the
  // record.
  const uint8_t q = op[0];
  uint32_t i = 1;
  size_t len = 0;
  const size_t cap = kEvalStringSize - 1;
  while (i < n && len < cap) {
    uint8_t c = op[i];
    if (c == q) break;
    // A two-byte character is copied whole, so that a second byte equal to the quote or the
    // backslash is not mistaken for one. A pair that does not fit is left out rather than split.
    if (LeadByteTable[c]) {
      if (i + 1 >= n || len + 2 > cap) break;
      out[len++] = (char)c;
      out[len++] = (char)op[i + 1];
      i += 2;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= n) break;
      uint8_t e = op[i + 1];
      if (e == q) break;
      // Apart from n and t the escaped byte stands for itself, so a doubled backslash gives one.
      out[len++] = e == 'n' ? '\n' : e == 't' ? '\t' : (char)e;
      i += 2;
      continue;
    }
    out[len++] = (char)c;
    ++i;
  }
  out[len] = 0;
  g_Eval.stringLengths[slot] = (uint16_t)len;
  EvalEntry& e = g_Eval.stack[g_Eval.depth++];
  e.i = 0;
  e.f = 0;
  e.str = slot;
  return 0;
}

// ---------------------------------------------------------------- variables

static inline uint8_t PrefixOf(uint8_t b) { return b == 0x60 ? 1 : b == '#' ? 2 : 0; }

static bool VariableExists(uint32_t var) {
  // Numbers below kFirstScriptVariable need no declaration; being inside the table is enough for
  // them.
  if (var >= g_VariableCount) return false;
  return var < kFirstScriptVariable || g_VariableTable[var].type != kVarUndeclared;
}

// Pushes element elem of var (already checked) by the read rules.
static int PushVariable(uint32_t var, int64_t elem, uint8_t prefix) {
  if (prefix) {
    // A prefix asks for a reference instead of the value: the variable number in the upper 32
    // bits, the element in the lower. OpClose takes the number back out with a shift by 32.
    // Variables below kFirstScriptVariable give 0 here.
    if (var < kFirstScriptVariable) return PushInt(0);
    int64_t ref = (int64_t)(((uint64_t)var << 32) + (uint64_t)elem);
    return PushInt(ref);
  }
  const VariableRecord& v = g_VariableTable[var];
  // These values come from reader functions that receive elem unchanged, and for the indirect
  // variables it may be a whole reference. The element range check further down therefore applies
  // to script variables alone.
  if (var < kFirstScriptVariable) {
    if (v.type == kVarInt) return PushInt(ReadSystemIntVariable(var, elem));
    if (v.type == kVarFloat) return PushDouble(ReadSystemFloatVariable(var, elem));
    if (v.type == kVarString) {
      char buffer[kEvalStringSize];
      buffer[0] = 0;
      ReadSystemStringVariable(var, buffer, sizeof buffer, elem);
      return PushString(buffer, strlen(buffer));
    }
    return PushInt(0);
  }
  if (elem < 0 || elem >= v.elementCount) return Fail(107010);
  switch (v.type) {
    case kVarInt: return PushInt(v.ints[elem]);
    case kVarFloat: return PushDouble(v.doubles[elem]);
    case kVarString: {
      const char* s = v.strings[elem];
      return PushString(s, strlen(s));
    }
    default: return PushInt(0);
  }
}

static int ReadVariableOperand(const uint8_t* op, uint32_t n, uint8_t* prefix, uint32_t* var) {
  if (n != 3) return Damaged();
  *prefix = PrefixOf(op[0]);
  *var = ReadU16(op + 1);
  // The reference is noted before any check and overwritten by the next variable operand, so the
  // last one read stands unless OpClose restores the outer variable.
  g_Eval.refVariable = *var;
  g_Eval.refElement = 0;
  g_Eval.refPrefix = *prefix;
  return 0;
}

static int OpVariable(const uint8_t* op, uint32_t n) {
  uint8_t prefix;
  uint32_t var;
  if (ReadVariableOperand(op, n, &prefix, &var) != 0) return -1;
  // The name being declared need not exist yet, so it is just noted and nothing is pushed. Inside
  // brackets a variable is part of a dimension and is read normally.
  if (g_Eval.declarationMode && g_Eval.bracketDepth == 0) return 0;
  if (!VariableExists(var)) return Fail(108010);
  return PushVariable(var, 0, prefix);
}

static int OpBracket(const uint8_t* op, uint32_t n) {
  uint8_t prefix;
  uint32_t var;
  if (ReadVariableOperand(op, n, &prefix, &var) != 0) return -1;
  bool declaring = g_Eval.declarationMode && g_Eval.bracketDepth == 0;
  if (!declaring && !VariableExists(var)) return Fail(108010);
  if (g_Eval.bracketDepth >= kEvalBracketMax || g_Eval.depth >= kEvalStackMax) return Damaged();
  // The variable is remembered here because variables inside the brackets overwrite refVariable.
  // The zero entry pushed below holds the place of the result, and the indices pile up above it.
  // Raising bracketDepth also switches to integer arithmetic until the matching OpClose.
  EvalBracket& b = g_Eval.brackets[g_Eval.bracketDepth++];
  b.depth = g_Eval.depth;
  b.variable = var;
  b.prefix = prefix;
  EvalEntry& e = g_Eval.stack[g_Eval.depth++];
  e.i = 0;
  e.f = 0;
  e.str = 0;
  return 0;
}

static int OpTarget(const uint8_t* op, uint32_t n) {
  uint8_t prefix;
  uint32_t var;
  if (ReadVariableOperand(op, n, &prefix, &var) != 0) return -1;
  // Marks that the expression named a target. Its value is not read; a zero entry takes its place
  // on the stack.
  g_Eval.refFlag = 1;
  bool declaring = g_Eval.declarationMode && g_Eval.bracketDepth == 0;
  if (!declaring && !VariableExists(var)) return Fail(108010);
  if (g_Eval.depth >= kEvalStackMax) return Damaged();
  EvalEntry& e = g_Eval.stack[g_Eval.depth++];
  e.i = 0;
  e.f = 0;
  e.str = 0;
  return 0;
}

static int OpVariableRejected(const uint8_t*, uint32_t) {
  // Stands in for the variable opcodes in mode 0. It stops the expression without a report and
  // leaves errorFlag set, which RunExpression does not clear.
  g_Eval.errorFlag = 1;
  return -1;
}

// Row-major element of rec from indices[0..count), every index checked as a
// full signed 64-bit value against its dimension.
static int ElementOf(const VariableRecord& rec, const int64_t* indices, int count, int64_t* elem) {
  // For dimensions 3 x 4, indices 1 and 2 give 2 * 1 + 1 * 4 = element 6: the last index moves by
  // one, an earlier one by the product of the dimensions after it.
  if (count < rec.dimCount) return Fail(107020);
  int64_t e = 0, stride = 1;
  for (int k = rec.dimCount - 1; k >= 0; --k) {
    int64_t idx = indices[k];
    if (idx < 0 || idx >= (int64_t)rec.dims[k]) return Fail(107010);
    e += idx * stride;
    stride *= rec.dims[k];
  }
  *elem = e;
  return 0;
}

// For these variables the first of several indices is a reference to another variable, and the
// rest index that variable.
static inline bool IsIndirect(uint32_t var) { return var == 50 || var == 51 || var == 52 || var == 70; }

static int OpClose(const uint8_t*, uint32_t n) {
  if (n != 0 || g_Eval.bracketDepth <= 0) return Damaged();
  // The bracket is popped before the value is pushed, so the value follows the surrounding mode:
  // in a floating-point expression the indices are integers but the element read becomes a double.
  EvalBracket b = g_Eval.brackets[--g_Eval.bracketDepth];
  // The place-holding entry is not an index. A bracket opened at depth 2 holds entry 2; with
  // indices in entries 3 and 4 the depth is 5 and the count 5 - 3 = 2.
  int count = g_Eval.depth - (b.depth + 1);
  if (count < 0) return Damaged();
  // The indices array has eight places, so this check must come before the copy.
  if (count > 8) return Fail(107020);
  for (int k = 0; k < count; ++k) {
    const EvalEntry& e = g_Eval.stack[b.depth + 1 + k];
    if (e.str) return Fail(160010);
    g_Eval.indices[k] = e.i;
  }
  g_Eval.indexCount = count;
  g_Eval.refVariable = b.variable;
  g_Eval.refPrefix = b.prefix;
  // In a declaration the indices are the dimensions. They stay in g_Eval.indices and indexCount
  // for the caller, no element is read, and the place-holding entry remains.
  if (g_Eval.bracketDepth == 0 && g_Eval.declarationMode) {
    g_Eval.depth = b.depth + 1;
    return 0;
  }
  uint32_t var = b.variable;
  if (!VariableExists(var)) return Fail(108010);
  int64_t elem = 0;
  if (IsIndirect(var)) {
    if (count == 0) return Fail(107020);
    // A lone index is passed on as it is, so the reader gets the full 64-bit value.
    if (count == 1) {
      elem = g_Eval.indices[0];
    } else {
      // The upper half names the target variable; its element half is dropped, since the remaining
      // indices choose the element. The result is packed again as a reference to that element.
      uint32_t target = (uint32_t)((uint64_t)g_Eval.indices[0] >> 32);
      if (target < kFirstScriptVariable || !VariableExists(target)) return Fail(108010);
      const VariableRecord& rec = g_VariableTable[target];
      if (count - 1 != rec.dimCount) return Fail(107020);
      int64_t e;
      if (ElementOf(rec, g_Eval.indices + 1, count - 1, &e) != 0) return -1;
      elem = (int64_t)(((uint64_t)target << 32) + (uint64_t)e);
    }
  } else {
    if (ElementOf(g_VariableTable[var], g_Eval.indices, count, &elem) != 0) return -1;
  }
  // Drops the indices and the place-holding entry, so that PushVariable puts the value where the
  // bracket began.
  g_Eval.depth = b.depth;
  g_Eval.refElement = elem;
  return PushVariable(var, elem, b.prefix);
}

// ---------------------------------------------------------------- unary

static int OpNegate(const uint8_t*, uint32_t n) {
  if (n != 0 || g_Eval.depth < 1) return Damaged();
  EvalEntry& e = g_Eval.stack[g_Eval.depth - 1];
  if (IntMode())
    e.i = WrapSub(0, e.i);
  else
    e.f = -e.f;
  return 0;
}

// Signed decimal without the C library (whose 64-bit formats differ between
// runtimes).
static size_t FormatInt64(char* out, int64_t v) {
  char tmp[24];
  size_t n = 0;
  // Negating as unsigned also gives the right magnitude for INT64_MIN, which has no positive
  // int64_t counterpart. The digits come out lowest first and are reversed below.
  uint64_t u = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
  do {
    tmp[n++] = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  size_t len = 0;
  if (v < 0) out[len++] = '-';
  while (n) out[len++] = tmp[--n];
  out[len] = 0;
  return len;
}

static int OpToString(const uint8_t*, uint32_t n) {
  if (n != 0 || g_Eval.depth < 1) return Damaged();
  int pos = g_Eval.depth - 1;
  if (g_Eval.stack[pos].str) return 0;
  // "%f" of the largest double is 316 characters.
  char text[400];
  // An integer 5 becomes "5", a double 2.5 becomes "2.500000".
  size_t len;
  if (IntMode())
    len = FormatInt64(text, g_Eval.stack[pos].i);
  else
    len = (size_t)snprintf(text, sizeof text, "%f", g_Eval.stack[pos].f);
  if (len >= sizeof text) len = sizeof text - 1;
  return PushStringValue(pos, text, len);
}

static inline int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static int OpToNumber(const uint8_t*, uint32_t n) {
  if (n != 0 || g_Eval.depth < 1) return Damaged();
  EvalEntry& e = g_Eval.stack[g_Eval.depth - 1];
  if (!e.str) return 0;
  const char* s = StringSlot(e.str);
  size_t len = g_Eval.stringLengths[e.str];
  bool isDouble = false;
  int64_t iv = 0;
  double dv = 0;
  // Hexadecimal reading stops at the first other character: "0x1F" gives 31. Sixteen digits fill
  // all 64 bits, so sixteen F digits give -1.
  if (len >= 2 && s[0] == '0' && s[1] == 'x') {
    uint64_t u = 0;
    size_t digits = 0;
    for (size_t k = 2; k < len; ++k) {
      int d = HexDigit((uint8_t)s[k]);
      if (d < 0) break;
      u = (u << 4) | (uint64_t)d;
      ++digits;
    }
    if (digits == 0 || digits > 16) return -1;
    iv = (int64_t)u;
  } else {
    // The whole text is checked first because strtoll would quietly stop at a bad character. A dot
    // anywhere selects the double reading, and empty text gives 0.
    for (size_t k = 0; k < len; ++k) {
      char c = s[k];
      if (c == '.') isDouble = true;
      else if (!((c >= '0' && c <= '9') || c == '-')) return Fail(108210);
    }
    if (isDouble)
      dv = strtod(s, nullptr);
    else if (len)
      iv = strtoll(s, nullptr, 10);
  }
  e.str = 0;
  if (IntMode())
    e.i = isDouble ? TruncateToInt64(dv) : iv;
  else
    e.f = isDouble ? dv : (double)iv;
  return 0;
}

// ---------------------------------------------------------------- binary

// Pops the right operand; l and r point at the two entries.
static inline int PopPair(EvalEntry** l, EvalEntry** r) {
  // The right operand was pushed last and is on top. Its entry stays readable after the pop until
  // the next push reuses it.
  if (g_Eval.depth < 2) return Damaged();
  *r = &g_Eval.stack[g_Eval.depth - 1];
  *l = &g_Eval.stack[g_Eval.depth - 2];
  g_Eval.depth--;
  return 0;
}

// Declares l and r in the handler itself. The handler writes its result into l, which is the top
// entry once the right operand is popped.
#define BINARY_PROLOGUE(n)                   \
  if (n != 0) return Damaged();              \
  EvalEntry *l, *r;                          \
  if (PopPair(&l, &r) != 0) return -1;

static int OpAdd(const uint8_t*, uint32_t n) {
  BINARY_PROLOGUE(n)
  if (l->str || r->str) {
    if (!l->str || !r->str) return Fail(160010);
    size_t ll = g_Eval.stringLengths[l->str], rl = g_Eval.stringLengths[r->str];
    // The right text is appended in the left slot, including its zero. If the two together would
    // not fit in the slot, the left text stays as it was and the expression goes on.
    if (ll + rl < kEvalStringSize) {
      memcpy(StringSlot(l->str) + ll, StringSlot(r->str), rl + 1);
      g_Eval.stringLengths[l->str] = (uint16_t)(ll + rl);
    }
    return 0;
  }
  if (IntMode())
    l->i = WrapAdd(l->i, r->i);
  else
    l->f += r->f;
  return 0;
}

static int OpSub(const uint8_t*, uint32_t n) {
  BINARY_PROLOGUE(n)
  if (IntMode())
    l->i = WrapSub(l->i, r->i);
  else
    l->f -= r->f;
  l->str = 0;
  return 0;
}

static int OpMul(const uint8_t*, uint32_t n) {
  BINARY_PROLOGUE(n)
  if (IntMode())
    l->i = WrapMul(l->i, r->i);
  else
    l->f *= r->f;
  l->str = 0;
  return 0;
}

static int OpDiv(const uint8_t*, uint32_t n) {
  // A zero divisor gives 0 in both modes instead of a trap or an infinity.
  BINARY_PROLOGUE(n)
  if (IntMode())
    l->i = SafeDiv(l->i, r->i);
  else
    l->f = r->f == 0.0 ? 0.0 : l->f / r->f;
  l->str = 0;
  return 0;
}

static int OpMod(const uint8_t*, uint32_t n) {
  // The remainder exists for integers; in floating-point mode the left value is kept and the right
  // one dropped.
  BINARY_PROLOGUE(n)
  if (IntMode()) l->i = SafeMod(l->i, r->i);
  l->str = 0;
  return 0;
}

static int CompareEquality(uint32_t n, bool wantEqual) {
  BINARY_PROLOGUE(n)
  if (l->str || r->str) {
    if (!l->str || !r->str) return Fail(160010);
    // Comparing the lengths first keeps a text from matching a longer one that starts with it.
    size_t ll = g_Eval.stringLengths[l->str], rl = g_Eval.stringLengths[r->str];
    bool eq = ll == rl && memcmp(StringSlot(l->str), StringSlot(r->str), ll) == 0;
    l->i = eq == wantEqual ? 1 : 0;
    l->str = 0;
    r->str = 0;
    return 0;
  }
  if (IntMode())
    l->i = (l->i == r->i) == wantEqual ? 1 : 0;
  else
    l->f = (l->f == r->f) == wantEqual ? 1.0 : 0.0;
  return 0;
}
static int OpEq(const uint8_t*, uint32_t n) { return CompareEquality(n, true); }
static int OpNe(const uint8_t*, uint32_t n) { return CompareEquality(n, false); }

#define RELATION(name, OP)                              \
  static int name(const uint8_t*, uint32_t n) {         \
    BINARY_PROLOGUE(n)                                  \
    if (IntMode())                                      \
      l->i = l->i OP r->i ? 1 : 0;                      \
    else                                                \
      l->f = l->f OP r->f ? 1.0 : 0.0;                  \
    l->str = 0;                                         \
    return 0;                                           \
  }
// A comparison leaves 1 or 0 in the field of the current mode, so it can go on into arithmetic: (3
// > 2) + 1 gives 2.
RELATION(OpGt, >)
RELATION(OpLt, <)
RELATION(OpGe, >=)
RELATION(OpLe, <=)

#define BITWISE(name, OP)                 \
  static int name(const uint8_t*, uint32_t n) { \
    BINARY_PROLOGUE(n)                    \
    if (IntMode()) l->i = l->i OP r->i;   \
    l->str = 0;                           \
    return 0;                             \
  }
BITWISE(OpBitAnd, &)
BITWISE(OpBitOr, |)
BITWISE(OpBitXor, ^)

static int OpLogAnd(const uint8_t*, uint32_t n) {
  // Both sides have been evaluated by the time this runs, as in any postfix code, so the right one
  // is not skipped when the left is zero.
  BINARY_PROLOGUE(n)
  if (IntMode())
    l->i = (l->i != 0 && r->i != 0) ? 1 : 0;
  else
    l->f = (l->f != 0.0 && r->f != 0.0) ? 1.0 : 0.0;
  l->str = 0;
  return 0;
}

static int OpLogOr(const uint8_t*, uint32_t n) {
  BINARY_PROLOGUE(n)
  if (IntMode())
    l->i = (l->i != 0 || r->i != 0) ? 1 : 0;
  else
    l->f = (l->f != 0.0 || r->f != 0.0) ? 1.0 : 0.0;
  l->str = 0;
  return 0;
}

// Leaves both values on the stack, which is how the indices of one bracket collect for OpClose.
// Outside brackets the first value stays in entry 0 and is the result.
static int OpComma(const uint8_t*, uint32_t) { return 0; }
static int OpUnknown(const uint8_t*, uint32_t) { return Fail(900030); }

void InitExprOpcodeTable(int mode) {
  // Filling the whole table first means an unassigned opcode byte is reported instead of called
  // through null. RunExpression also takes a non-null entry 0 as the sign that the table is ready,
  // so a mode chosen earlier is kept.
  for (auto& h : ExprOpcodeTable) h = OpUnknown;
  ExprOpcodeTable[kOpByte] = OpLiteralInt;
  ExprOpcodeTable[kOpWord] = OpLiteralInt;
  ExprOpcodeTable[kOpInt] = OpLiteralInt;
  ExprOpcodeTable[kOpLong] = OpLiteralInt;
  ExprOpcodeTable[kOpFloat] = OpLiteralFloat;
  ExprOpcodeTable[kOpString] = OpLiteralString;
  ExprOpcodeTable[kOpVariable] = mode ? OpVariable : OpVariableRejected;
  ExprOpcodeTable[kOpBracket] = mode ? OpBracket : OpVariableRejected;
  ExprOpcodeTable[kOpTarget] = mode ? OpTarget : OpVariableRejected;
  ExprOpcodeTable[kOpClose] = OpClose;
  ExprOpcodeTable[kOpNegate] = OpNegate;
  ExprOpcodeTable[kOpToString] = OpToString;
  ExprOpcodeTable[kOpToNumber] = OpToNumber;
  ExprOpcodeTable[kOpAdd] = OpAdd;
  ExprOpcodeTable[kOpSub] = OpSub;
  ExprOpcodeTable[kOpMul] = OpMul;
  ExprOpcodeTable[kOpDiv] = OpDiv;
  ExprOpcodeTable[kOpMod] = OpMod;
  ExprOpcodeTable[kOpEq] = OpEq;
  ExprOpcodeTable[kOpNe] = OpNe;
  ExprOpcodeTable[kOpGt] = OpGt;
  ExprOpcodeTable[kOpLt] = OpLt;
  ExprOpcodeTable[kOpGe] = OpGe;
  ExprOpcodeTable[kOpLe] = OpLe;
  ExprOpcodeTable[kOpBitAnd] = OpBitAnd;
  ExprOpcodeTable[kOpBitOr] = OpBitOr;
  ExprOpcodeTable[kOpBitXor] = OpBitXor;
  ExprOpcodeTable[kOpLogAnd] = OpLogAnd;
  ExprOpcodeTable[kOpLogOr] = OpLogOr;
  ExprOpcodeTable[kOpComma] = OpComma;
}

// ---------------------------------------------------------------- entries

void SetEvalCodeArea(const uint8_t* area, uint32_t size) {
  g_Eval.areaBegin = (uintptr_t)area;
  g_Eval.areaEnd = area ? (uintptr_t)area + size : 0;
}

bool ExprInsideCodeArea(const uint8_t* code, uint64_t length) {
  uintptr_t c = (uintptr_t)code;
  // Without a section, or for code that starts outside it, there is no bound to apply. The end
  // itself counts as inside, so an expression placed there passes only with length 0; RecordCode
  // relies on this for offsets past the section.
  if (!g_Eval.areaBegin || c < g_Eval.areaBegin || c > g_Eval.areaEnd) return true;
  return length <= (uint64_t)(g_Eval.areaEnd - c);
}

int RunExpression(const uint8_t* code, uint32_t length) {
  if (ExprOpcodeTable[0] == nullptr) InitExprOpcodeTable(1);
  g_Eval.depth = 0;
  g_Eval.nextString = 1;
  // An expression that failed may have left brackets open, and these would force integer
  // arithmetic on this one.
  g_Eval.bracketDepth = 0;
  g_Eval.indexCount = 0;
  g_Eval.refPrefix = 0;
  g_Eval.refFlag = 0;
  g_Eval.refVariable = 0;
  g_Eval.refElement = -1;
  // Entry 0 is cleared because the callers read it even after a failure or an empty expression,
  // which then gives 0 instead of an earlier result.
  g_Eval.stack[0].i = 0;
  g_Eval.stack[0].f = 0;
  g_Eval.stack[0].str = 0;
  if (!ExprInsideCodeArea(code, length)) return Damaged();
  uint32_t pos = 0;
  while (pos < length) {
    if (length - pos < kExprHeader) return Damaged();
    uint8_t op = code[pos];
    uint32_t n = ReadU16(code + pos + 1);
    // Compared with what remains after the header, which the check above has shown to be present,
    // so the subtraction cannot wrap and the handler's operand lies within length.
    if (n > length - pos - kExprHeader) return Damaged();
    if (ExprOpcodeTable[op](code + pos + kExprHeader, n) != 0) return -1;
    pos += kExprHeader + n;
  }
  return 0;
}

int64_t EvalToInt(const uint8_t* code, uint32_t length) {
  g_Eval.kind = 1;
  RunExpression(code, length);
  return g_Eval.stack[0].i;
}

int64_t EvalFloatToInt(const uint8_t* code, uint32_t length) {
  g_Eval.kind = 2;
  RunExpression(code, length);
  // The conversion comes after the whole calculation: 1 / 2 + 1 / 2 gives 1 here but 0 in
  // EvalToInt.
  return TruncateToInt64(g_Eval.stack[0].f);
}

double EvalIntToDouble(const uint8_t* code, uint32_t length) {
  g_Eval.kind = 1;
  RunExpression(code, length);
  return (double)g_Eval.stack[0].i;
}

double EvalToDouble(const uint8_t* code, uint32_t length) {
  g_Eval.kind = 2;
  RunExpression(code, length);
  return g_Eval.stack[0].f;
}

static int CopyResultString(char* buffer) {
  uint16_t slot = g_Eval.stack[0].str;
  // Slot 0 means the result is a number, and the buffer is left untouched. An empty string also
  // returns 0 but does write its zero.
  if (!slot) return 0;
  size_t len = g_Eval.stringLengths[slot];
  memcpy(buffer, g_Eval.strings[slot], len);
  buffer[len] = 0;
  return (int)len;
}

int EvalToString(char* buffer, const uint8_t* code, uint32_t length) {
  g_Eval.kind = 3;
  RunExpression(code, length);
  return CopyResultString(buffer);
}

int EvalToStringFloat(char* buffer, const uint8_t* code, uint32_t length) {
  g_Eval.kind = 4;
  RunExpression(code, length);
  return CopyResultString(buffer);
}

// A compiled file may hold any type byte in a record that is never
// evaluated (the jump records of IF, ELSE and LOOP); a record that is
// evaluated must carry one of the four expression types.
static int64_t EvalBadTypeInt(const uint8_t*, uint32_t) { return Damaged(), 0; }
static double EvalBadTypeDouble(const uint8_t*, uint32_t) { return Damaged(), 0.0; }
static int EvalBadTypeString(char* buffer, const uint8_t*, uint32_t) {
  // The buffer is emptied here, so a refused type does not leave the caller's earlier text in it.
  buffer[0] = 0;
  return Damaged(), 0;
}

void InitEvalTables() {
  for (int t = 0; t < 256; ++t) {
    // Types 1 to 4 first get the integer versions, and the lines after the loop replace those of
    // the floating-point types 2 and 4. Any other type byte reports damage and gives zero or empty
    // text.
    bool known = t >= 1 && t <= 4;
    EvalIntTable[t] = known ? EvalToInt : EvalBadTypeInt;
    EvalDoubleTable[t] = known ? EvalIntToDouble : EvalBadTypeDouble;
    EvalFloatTable[t] = known ? EvalToDouble : EvalBadTypeDouble;
    EvalStringTable[t] = known ? EvalToString : EvalBadTypeString;
  }
  EvalIntTable[2] = EvalFloatToInt;
  EvalIntTable[4] = EvalFloatToInt;
  EvalDoubleTable[2] = EvalToDouble;
  EvalDoubleTable[4] = EvalToDouble;
  EvalStringTable[4] = EvalToStringFloat;
}

// ---------------------------------------------------------------- assignment

static int64_t* IntElementRef(uint32_t var, int64_t index) {
  VariableRecord* v = FindVariable(var);
  // A missing variable, another type or an element out of range gives null, and the assignment
  // then does nothing and reports nothing.
  if (!v || v->type != kVarInt || index < 0 || index >= v->elementCount) return nullptr;
  return &v->ints[index];
}
static double* FloatElementRef(uint32_t var, int64_t index) {
  VariableRecord* v = FindVariable(var);
  if (!v || v->type != kVarFloat || index < 0 || index >= v->elementCount) return nullptr;
  return &v->doubles[index];
}

#define INT_ASSIGN(name, expr)                                        \
  static void name(uint32_t var, int64_t index, int64_t value) {      \
    int64_t* p = IntElementRef(var, index);                           \
    if (p) expr;                                                      \
  }
// Division and remainder by zero leave the variable unchanged, unlike the operators inside an
// expression, which give 0.
INT_ASSIGN(AssignIntSet, *p = value)
INT_ASSIGN(AssignIntAdd, *p = WrapAdd(*p, value))
INT_ASSIGN(AssignIntSub, *p = WrapSub(*p, value))
INT_ASSIGN(AssignIntMul, *p = WrapMul(*p, value))
INT_ASSIGN(AssignIntDiv, if (value != 0) * p = SafeDiv(*p, value))
INT_ASSIGN(AssignIntMod, if (value != 0) * p = SafeMod(*p, value))
INT_ASSIGN(AssignIntAnd, *p &= value)
INT_ASSIGN(AssignIntOr, *p |= value)
INT_ASSIGN(AssignIntXor, *p ^= value)

#define FLOAT_ASSIGN(name, expr)                                    \
  static void name(uint32_t var, int64_t index, double value) {     \
    double* p = FloatElementRef(var, index);                        \
    if (p) expr;                                                    \
  }
FLOAT_ASSIGN(AssignFloatSet, *p = value)
FLOAT_ASSIGN(AssignFloatAdd, *p += value)
FLOAT_ASSIGN(AssignFloatSub, *p -= value)
FLOAT_ASSIGN(AssignFloatMul, *p *= value)
FLOAT_ASSIGN(AssignFloatDiv, if (value != 0.0) * p /= value)
FLOAT_ASSIGN(AssignFloatMod, {
  int64_t d = TruncateToInt64(value);
  if (d != 0) *p = (double)SafeMod(TruncateToInt64(*p), d);
})
FLOAT_ASSIGN(AssignFloatAnd, *p = (double)(TruncateToInt64(*p) & TruncateToInt64(value)))
FLOAT_ASSIGN(AssignFloatOr, *p = (double)(TruncateToInt64(*p) | TruncateToInt64(value)))
FLOAT_ASSIGN(AssignFloatXor, *p = (double)(TruncateToInt64(*p) ^ TruncateToInt64(value)))

void InitAssignOpTables() {
  // The position is the operator number listed in the header, so the order here must not change: 0
  // is =, 5 is %=, 8 is ^=.
  IntAssignOp ints[9] = {AssignIntSet, AssignIntAdd, AssignIntSub, AssignIntMul, AssignIntDiv,
                         AssignIntMod, AssignIntAnd, AssignIntOr,  AssignIntXor};
  // Remainder and the bit operators convert both sides to integers and store the answer as a
  // double: 7.0 %= 4.0 gives 3.0.
  FloatAssignOp floats[9] = {AssignFloatSet, AssignFloatAdd, AssignFloatSub, AssignFloatMul, AssignFloatDiv,
                             AssignFloatMod, AssignFloatAnd, AssignFloatOr,  AssignFloatXor};
  for (int k = 0; k < 9; ++k) {
    IntAssignOpTable[k] = ints[k];
    FloatAssignOpTable[k] = floats[k];
  }
}
