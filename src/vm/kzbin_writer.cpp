/*
 * Serialises a program description into the compiled files and, separately, compiles infix text
 * into postfix expression records. Each Write function appends fields to an Out buffer from front
 * to back, so the order of the calls is the file layout and must agree with the offsets in
 * kzbin_format.h. WriteKzbin collects the results under their file names. It takes argument and
 * declaration expressions as finished bytes, so CompileExpression or the Emit helpers must have
 * filled them beforehand.
 */
#include "vm/kzbin_writer.h"
#include "files/decoding_tables.h"
#include "files/hashes.h"
#include "vm/kzbin_format.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

KzbinProgram::KzbinProgram() {
  for (int i = 0; i < 256; ++i) keyCodes[i] = (uint8_t)i;
}

namespace {
// An append-only buffer. Integers are split by shifts, which gives little-endian bytes whatever
// the host's own order.
struct Out {
  std::vector<uint8_t> b;
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) {
    U8((uint8_t)v);
    U8((uint8_t)(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8((uint8_t)(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    U32((uint32_t)v);
    U32((uint32_t)(v >> 32));
  }
  void Zero(size_t n) { b.insert(b.end(), n, 0); }
  void Bytes(const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); }
  void Str(const std::string& s) {
    Bytes(s.data(), s.size());
    U8(0);
  }
};
}  // namespace

std::vector<uint8_t> WriteKzcfg(const KzbinConfig& c) {
  Out o;
  // The padding puts the width at offset 16, as kCfgWidth requires.
  o.Zero(16);
  o.U32(c.width);
  o.U32(c.height);
  o.U32(c.windowByte);
  o.Bytes(c.imageOrder, 8);
  o.Bytes(c.soundOrder, 4);
  for (uint32_t v : {c.threaded, c.developer, c.sound, c.resizable, c.frameStyle, c.unused, c.looseUnpacked,
                     c.loosePacked})
    o.U32(v);
  // The eight words above fill offsets 40 to 71; these four bytes bring the title length to 76 and
  // the title to 78.
  o.Zero(4);
  o.U16((uint16_t)c.title.size());
  o.Bytes(c.title.data(), c.title.size());
  return o.b;
}

std::vector<uint8_t> WriteKze(const KzbinProgram& p) {
  Out o;
  o.Zero(8);
  o.U32((uint32_t)p.errors.size());
  o.Zero(4);
  for (const auto& e : p.errors) {
    o.U32(e.first);
    o.Str(e.second);
  }
  return o.b;
}

std::vector<uint8_t> WriteKzc(const KzbinProgram& p) {
  Out o;
  o.Zero(8);
  o.U32(kCommandSlotCount);
  o.Zero(4);
  // Every slot gets a record, because a record's position is its slot number. An undefined command
  // still writes its name and argument count, by default an empty string and 0.
  for (const KzbinCommand& c : p.commands) {
    o.Str(c.name);
    o.U8((uint8_t)c.args.size());
    for (const KzbinCommandArg& a : c.args) {
      o.Str(a.name);
      o.U8(a.type);
      o.U8(a.check);
    }
  }
  // Exactly kErrnoTextCount strings are written, missing ones as empty, because the key table
  // follows directly and has no offset of its own.
  for (int i = 0; i < kErrnoTextCount; ++i) o.Str(i < (int)p.errnoTexts.size() ? p.errnoTexts[i] : "");
  o.Bytes(p.keyCodes, 256);
  return o.b;
}

std::vector<uint8_t> WriteKzt(const KzbinProgram& p) {
  Out o;
  o.U32(0);
  o.U32(kVariableTableVersion);
  o.U32(p.variableCount);
  o.U32(p.variableWord);
  return o.b;
}

std::vector<uint8_t> WriteKztList(const KzbinProgram& p) {
  Out o;
  o.Zero(8);
  o.U32((uint32_t)p.scripts.size());
  for (const KzbinScript& s : p.scripts) {
    o.U32(s.number);
    o.U32((uint32_t)s.name.size());
    o.Bytes(s.name.data(), s.name.size());
    // Matches kKztListSkip; the script's value comes after this gap.
    o.Zero(16);
    o.U32(s.value);
  }
  return o.b;
}

std::vector<uint8_t> WriteKzv(const KzbinProgram& p) {
  Out o;
  o.Zero(8);
  o.U16((uint16_t)p.declarations.size());
  for (const KzbinDeclaration& d : p.declarations) {
    o.U8(d.scope);
    o.U8(d.attribute);
    o.U16(d.file);
    o.U16(d.variable);
    o.U8(d.type);
    o.U8((uint8_t)d.dims.size());
    for (uint32_t s : d.dims) o.U32(s);
    // The type decides the form of the initial value: eight bytes for types 1 and 2, otherwise a
    // u16 length and an expression. A reader has to know the type to find the next declaration.
    if (d.type == 1) {
      o.U64((uint64_t)d.intValue);
    } else if (d.type == 2) {
      uint64_t bits;
      memcpy(&bits, &d.floatValue, 8);
      o.U64(bits);
    } else {
      o.U16((uint16_t)d.stringExpr.size());
      o.Bytes(d.stringExpr.data(), d.stringExpr.size());
    }
  }
  return o.b;
}

std::vector<KzbinLabel> SortedLabels(const std::vector<KzbinLabel>& labels) {
  std::vector<KzbinLabel> sorted = labels;
  // Stability keeps labels that share a top byte in their input order, so the numbering is the
  // same on each run.
  std::stable_sort(sorted.begin(), sorted.end(), [](const KzbinLabel& a, const KzbinLabel& b) {
    return (MurmurHash2(a.name.data(), a.name.size()) >> 24) < (MurmurHash2(b.name.data(), b.name.size()) >> 24);
  });
  return sorted;
}

std::vector<uint8_t> WriteKzl(const KzbinProgram& p, std::vector<uint32_t>* numbers) {
  std::vector<KzbinLabel> sorted = SortedLabels(p.labels);
  if (numbers) {
    numbers->clear();
    // Gives each input label its index in the sorted table. The search stops at the first match,
    // so labels with equal names get the same number.
    for (const KzbinLabel& l : p.labels)
      for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i].name == l.name) {
          numbers->push_back((uint32_t)i);
          break;
        }
  }
  Out o;
  o.Zero(8);
  o.U32((uint32_t)sorted.size());
  // A bucket's start is the number of labels whose top hash byte is smaller. With top bytes 2, 2
  // and 5, bucket 2 starts at 0, buckets 3 to 5 at 2 and bucket 6 at 3; an empty bucket therefore
  // starts where the next one does.
  for (int b = 0; b < 256; ++b) {
    uint32_t start = 0;
    for (const KzbinLabel& l : sorted)
      if ((MurmurHash2(l.name.data(), l.name.size()) >> 24) < (uint32_t)b) ++start;
    o.U32(start);
  }
  for (const KzbinLabel& l : sorted) {
    o.U8((uint8_t)l.name.size());
    o.Bytes(l.name.data(), l.name.size());
    o.U32(MurmurHash2(l.name.data(), l.name.size()));
    o.U32(l.target);
    o.U16(l.file);
    o.U8(l.blockDepth);
    o.U8(l.loopDepth);
  }
  return o.b;
}

std::vector<uint8_t> WriteScriptCode(const KzbinScript& s, bool scramble) {
  // Four sections grow side by side: one instruction record and one line number per instruction,
  // one 12-byte record per argument, and the pooled expression bytes.
  Out ins, args, expr, lines;
  for (const KzbinInstruction& i : s.code) {
    ins.U8(i.slot);
    ins.U8((uint8_t)i.args.size());
    ins.U16(i.operand);
    lines.U32(i.line);
    for (const KzbinArgument& a : i.args) {
      args.U8(a.id);
      args.U8(0);
      args.U8(a.exprType);
      args.U8(a.extra);
      // With a fixed length, the length field itself carries the value; no expression bytes are
      // stored and the offset is 0.
      if (a.fixedLength) {
        args.U32(a.length);
        args.U32(0);
      } else {
        args.U32((uint32_t)a.expr.size());
        // The offset is taken before the bytes are appended and counts from the start of the
        // expression section: after a first expression of 4 bytes, the second has offset 4.
        args.U32((uint32_t)expr.b.size());
        expr.Bytes(a.expr.data(), a.expr.size());
      }
    }
  }
  BuildFileDecodingTables();
  Out o;
  o.Zero(8);
  o.U32((uint32_t)s.code.size());
  for (Out* sec : {&ins, &args, &expr, &lines}) o.U32((uint32_t)sec->b.size());
  // The sizes occupy offsets 12 to 27; this padding starts the first section at 32, which is
  // kCodeSections.
  o.Zero(4);
  for (Out* sec : {&ins, &args, &expr, &lines}) {
    // The key starts again at its first byte for each section, so a section can be decoded alone.
    // The header with the count and sizes stays plain.
    if (scramble) ScrambleSection(sec->b.data(), sec->b.size(), ScriptSectionKey);
    o.Bytes(sec->b.data(), sec->b.size());
  }
  return o.b;
}

KzbinFiles WriteKzbin(const KzbinProgram& p) {
  KzbinFiles files;
  files.push_back({kKzcfgName, WriteKzcfg(p.config)});
  files.push_back({kKzeName, WriteKze(p)});
  files.push_back({kKzcName, WriteKzc(p)});
  files.push_back({kKztName, WriteKzt(p)});
  files.push_back({kKztListName, WriteKztList(p)});
  files.push_back({kKzvName, WriteKzv(p)});
  files.push_back({kKzlName, WriteKzl(p)});
  for (const KzbinScript& s : p.scripts) {
    char name[32];
    // The number is padded to five digits: script 12 becomes kzt00012.qbn.
    snprintf(name, sizeof name, kScriptCodeNameFormat, (int)s.number);
    files.push_back({name, WriteScriptCode(s)});
  }
  return files;
}

// ---------------------------------------------------------------- expressions

void EmitRecord(std::vector<uint8_t>* out, uint8_t op, const uint8_t* operand, size_t length) {
  out->push_back(op);
  out->push_back((uint8_t)length);
  out->push_back((uint8_t)(length >> 8));
  out->insert(out->end(), operand, operand + length);
}

void EmitInt(std::vector<uint8_t>* out, int64_t v) {
  uint8_t b[8];
  // Writes all eight bytes once; since the low bytes come first, each shorter form is simply a
  // prefix of them. The ranges are signed, so 200 does not fit a byte and becomes a word, C8 00.
  WriteU64(b, (uint64_t)v);
  if (v >= -128 && v <= 127)
    EmitRecord(out, kOpByte, b, 1);
  else if (v >= -32768 && v <= 32767)
    EmitRecord(out, kOpWord, b, 2);
  else if (v >= INT32_MIN && v <= INT32_MAX)
    EmitRecord(out, kOpInt, b, 4);
  else
    EmitRecord(out, kOpLong, b, 8);
}

void EmitFloat(std::vector<uint8_t>* out, double v) {
  uint8_t b[8];
  uint64_t bits;
  memcpy(&bits, &v, 8);
  WriteU64(b, bits);
  EmitRecord(out, kOpFloat, b, 8);
}

void EmitString(std::vector<uint8_t>* out, const std::string& text) {
  std::vector<uint8_t> operand;
  // The quotes are part of the operand, so the text ab has an operand length of 4.
  operand.push_back('"');
  operand.insert(operand.end(), text.begin(), text.end());
  operand.push_back('"');
  EmitRecord(out, kOpString, operand.data(), operand.size());
}

void EmitVariable(std::vector<uint8_t>* out, uint8_t op, uint8_t prefix, uint16_t var) {
  uint8_t b[3] = {prefix, (uint8_t)var, (uint8_t)(var >> 8)};
  EmitRecord(out, op, b, 3);
}

namespace {
// \xHH in a literal becomes the byte HH, so that fixtures can hold
// Shift-JIS texts; a quote or backslash byte stays escaped, and every
// other escape is left for the evaluator.
std::string HexEscapesToBytes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Needs both hex digits inside the text; otherwise the backslash falls to the next branch and
    // is copied unchanged.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && isxdigit((unsigned char)text[i + 2]) &&
        isxdigit((unsigned char)text[i + 3])) {
      char b = (char)strtoul(text.substr(i + 2, 2).c_str(), nullptr, 16);
      if (b == '"' || b == '\\') out += '\\';
      out += b;
      i += 3;
    } else if (text[i] == '\\' && i + 1 < text.size()) {
      // The escaped character is copied together with its backslash, so the second of two
      // backslashes cannot begin a \x escape.
      out += text[i];
      out += text[++i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// Recursive descent that writes postfix directly: operands are emitted as they are read and an
// operator after its right side. Each parsing method returns false once an error is recorded, and
// callers must then stop. Records already emitted stay in the output.
struct ExprParser {
  const std::string& s;
  size_t p = 0;
  std::vector<uint8_t>* out;
  std::string error;
  size_t columnBase = 0;
  int depth = 0;  // open nesting levels; the recursion follows them

  void Space() {
    while (p < s.size() && isspace((unsigned char)s[p])) ++p;
  }
  bool Take(const char* tok) {
    // Blanks are skipped even when the token does not match, which is harmless because they
    // separate nothing here.
    Space();
    size_t n = strlen(tok);
    if (s.compare(p, n, tok) != 0) return false;
    p += n;
    return true;
  }
  bool Fail(const std::string& m) {
    // Only the first message is kept, since it is nearest the cause. The column is counted from 1.
    if (error.empty()) error = m + " at column " + std::to_string(columnBase + p + 1);
    return false;
  }
  // Enters one level of nesting: a bounded depth keeps a hostile text from
  // overflowing the writer's stack, and the evaluator could not run deeper.
  bool Enter() {
    if (depth >= kExpressionNestingMax)
      return Fail("expression nested deeper than " + std::to_string(kExpressionNestingMax) + " levels");
    ++depth;
    return true;
  }
  // Closes a level and passes the result through, so an early return can keep the depth balanced.
  bool Leave(bool ok) {
    --depth;
    return ok;
  }
  void Op(uint8_t op) { EmitRecord(out, op, nullptr, 0); }

  struct Level {
    const char* tok;
    uint8_t op;
    const char* notFollowedBy;
  };
  bool Binary(int level) {
    // Rows run from loosest to tightest. Within a row, longer tokens come first, or "<=" would be
    // read as "<". The single "|" and "&" refuse a doubled character, because their rows are tried
    // before control returns to the looser "||" and "&&".
    static const std::vector<std::vector<Level>> levels = {
        {{"||", '|', nullptr}},
        {{"&&", '&', nullptr}},
        {{"==", '=', nullptr}, {"!=", '!', nullptr}},
        {{"<=", 'S', nullptr}, {">=", 'Z', nullptr}, {"<", '<', nullptr}, {">", '>', nullptr}},
        {{"|", 'O', "|"}},
        {{"^", '^', nullptr}},
        {{"&", 'A', "&"}},
        {{"+", '+', nullptr}, {"-", '-', nullptr}},
        {{"*", '*', nullptr}, {"/", '/', nullptr}, {"%", '%', nullptr}},
    };
    if (level == (int)levels.size()) return Unary();
    if (!Binary(level + 1)) return false;
    for (;;) {
      Space();
      const Level* hit = nullptr;
      for (const Level& l : levels[level]) {
        size_t n = strlen(l.tok);
        if (s.compare(p, n, l.tok) == 0 && !(l.notFollowedBy && s.compare(p + n, 1, l.notFollowedBy) == 0)) {
          hit = &l;
          break;
        }
      }
      if (!hit) return true;
      p += strlen(hit->tok);
      // The right side is parsed one level tighter, which makes operators of one row group to the
      // left: 8-3-2 emits 8, 3, -, 2, -.
      if (!Binary(level + 1)) return false;
      Op(hit->op);
    }
  }
  bool Unary() {
    if (Take("-")) {
      // If Enter fails, Leave is not reached, so the depth drops only for a level that was opened.
      if (!Enter() || !Leave(Unary())) return false;
      Op('R');
      return true;
    }
    return Primary();
  }
  bool Number() {
    size_t start = p;
    bool isFloat = false;
    while (p < s.size() && (isdigit((unsigned char)s[p]) || s[p] == '.' || s[p] == 'x' || isxdigit((unsigned char)s[p]))) {
      if (s[p] == '.') isFloat = true;
      ++p;
    }
    std::string t = s.substr(start, p - start);
    if (isFloat) {
      EmitFloat(out, strtod(t.c_str(), nullptr));
    } else {
      // Base 0 lets the prefix choose the base, so 0x1F gives 31. Parsing unsigned keeps all 64
      // bits: 0xFFFFFFFFFFFFFFFF becomes -1.
      EmitInt(out, (int64_t)strtoull(t.c_str(), nullptr, 0));
    }
    return true;
  }
  bool Variable(uint8_t prefix, bool target) {
    size_t start = p;
    while (p < s.size() && isdigit((unsigned char)s[p])) ++p;
    if (p == start) return Fail("variable number expected");
    uint16_t var = (uint16_t)strtoul(s.substr(start, p - start).c_str(), nullptr, 10);
    if (Take("[")) {
      if (!Enter()) return false;
      // The opening record comes before the indexes and a ')' record ends them: v5[1,2] emits V,
      // 1, 2, ). Commas leave no record, and an indexed assignment target gets the same opcode as
      // an indexed read.
      EmitVariable(out, kOpBracket, prefix, var);
      do {
        if (!Binary(0)) return Leave(false);
      } while (Take(","));
      if (!Take("]")) return Leave(Fail("']' expected"));
      Op(')');
      return Leave(true);
    }
    EmitVariable(out, target ? kOpTarget : kOpVariable, prefix, var);
    return true;
  }
  bool Primary() {
    Space();
    if (p >= s.size()) return Fail("operand expected");
    char c = s[p];
    if (isdigit((unsigned char)c)) return Number();
    if (c == '"') {
      // The scan steps over a backslash and the character after it, so an escaped quote does not
      // end the string.
      size_t end = ++p;
      while (end < s.size() && s[end] != '"') end += (s[end] == '\\' && end + 1 < s.size()) ? 2 : 1;
      if (end >= s.size()) return Fail("unterminated string");
      EmitString(out, HexEscapesToBytes(s.substr(p, end - p)));
      p = end + 1;
      return true;
    }
    if (c == '(') {
      if (!Enter()) return false;
      ++p;
      if (!Binary(0)) return Leave(false);
      return Leave(Take(")") ? true : Fail("')' expected"));
    }
    if (c == '`' || c == '#' || c == '@') {
      ++p;
      if (!Take("v")) return Fail("variable expected");
      return Variable(c == '`' ? 0x60 : c == '#' ? '#' : 0, c == '@');
    }
    if (Take("str(") || Take("num(")) {
      // Both tokens are four characters long, so p - 4 is the first letter of the one just taken.
      uint8_t op = s[p - 4] == 's' ? 's' : 'i';
      if (!Enter()) return false;
      if (!Binary(0)) return Leave(false);
      if (!Take(")")) return Leave(Fail("')' expected"));
      Op(op);
      return Leave(true);
    }
    // These bytes bypass EmitRecord, so the text must supply whole records, headers included:
    // raw{42 01 00 05} equals the integer 5.
    if (Take("raw{")) {
      for (;;) {
        Space();
        if (Take("}")) return true;
        if (p + 2 > s.size() || !isxdigit((unsigned char)s[p]) || !isxdigit((unsigned char)s[p + 1]))
          return Fail("hex byte expected");
        out->push_back((uint8_t)strtoul(s.substr(p, 2).c_str(), nullptr, 16));
        p += 2;
      }
    }
    if (c == 'v') {
      ++p;
      return Variable(0, false);
    }
    return Fail("unexpected character");
  }
};
}  // namespace

bool CompileExpression(const std::string& text, std::vector<uint8_t>* out, std::string* error, size_t columnBase) {
  ExprParser e{text, 0, out, {}, columnBase};
  e.Space();
  // Blank text succeeds and appends nothing.
  if (e.p == text.size()) return true;  // an empty expression
  bool ok = e.Binary(0);
  e.Space();
  // A complete expression may still be followed by text that no operator joins to it, as in "1 2".
  if (ok && e.p != text.size()) ok = e.Fail("unexpected text");
  // The message is written only on failure. The output is appended to, never cleared, so after a
  // failure it may end in a partial expression.
  if (!ok && error) *error = e.error;
  return ok;
}
