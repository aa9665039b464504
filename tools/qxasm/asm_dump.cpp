// Canonical text dumps: one of a program description (what the assembler
// meant to write) and one of the tables the engine's loaders built from the
// files (what it read). Equal dumps mean the files carry the program.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "files/hashes.h"
#include "tools/qxasm/asm.h"
#include "vm/engine_config.h"
#include "vm/script_code.h"
#include "vm/table_files.h"
#include "vm/variables.h"

// MinGW's C++ library prints through its own printf, which knows %zu; the
// compiler is told so, or it checks the formats against the system's.
#ifdef __MINGW_PRINTF_FORMAT
#define QX_DUMP_FORMAT __MINGW_PRINTF_FORMAT
#else
#define QX_DUMP_FORMAT printf
#endif

namespace {
// Collects the dump text. Both dump functions write through it, so equal values come out as equal
// text.
struct Dump {
  std::string s;
  // The attribute counts the hidden this as argument 1, which makes fmt argument 2 and the values
  // start at 3.
  void F(const char* fmt, ...) __attribute__((format(QX_DUMP_FORMAT, 2, 3))) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // One call adds at most 511 characters and vsnprintf cuts off the rest, so Text and Hex build
    // their output piece by piece.
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    s += buf;
  }
  void Text(const char* t, size_t n) {
    s += '"';
    for (size_t i = 0; i < n; ++i) {
      unsigned char c = (unsigned char)t[i];
      // Quotes, backslashes and bytes outside printable ASCII become \xHH, so a newline shows as
      // \x0A and a text stays on one line. ParseQuoted reads the same escape.
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x7F) F("\\x%02X", c);
      else s += (char)c;
    }
    s += '"';
  }
  void Text(const std::string& t) { Text(t.data(), t.size()); }
  void Hex(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) F("%02X", p[i]);
  }
};

// A label name the constant expression of a goto or call names: exactly one
// quoted 'M' record.
bool ConstantLabel(const std::vector<uint8_t>& e, std::string* name) {
  // The record is an opcode byte, a 16-bit length and that many bytes, quotes included. For the
  // name end, the length is 5 and the whole expression 8 bytes. Anything after the record makes
  // the sizes differ, and the expression is not treated as constant.
  if (e.size() < 5 || e[0] != kOpString || (size_t)ReadU16(&e[1]) + 3 != e.size()) return false;
  *name = std::string(e.begin() + 4, e.end() - 1);
  return true;
}

// Walks the packed records that both dumps share: an 8-byte head, 4 bytes per dimension, then the
// initial value. An integer with two dimensions takes 8 + 8 + 8 = 24 bytes.
void DeclarationRecords(Dump& d, const uint8_t* p, size_t size, uint32_t count) {
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 8 > size) return;
    uint8_t dims = p[at + 7], type = p[at + 6];
    d.F("decl scope=%u attr=%u file=%u v%u type=%u dims=[", p[at], p[at + 1], ReadU16(p + at + 2),
        ReadU16(p + at + 4), type);
    at += 8;
    for (int k = 0; k < dims; ++k, at += 4) d.F("%s%u", k ? "," : "", ReadU32(p + at));
    d.F("] init=");
    // Only type 3 has a value of variable size, led by its 16-bit length. Other types take 8 raw
    // bytes, so numbers are compared bit for bit and no rounding in a printed float can hide a
    // difference.
    if (type == 3) {
      uint16_t len = ReadU16(p + at);
      d.Hex(p + at + 2, len);
      at += 2 + len;
    } else {
      d.Hex(p + at, 8);
      at += 8;
    }
    d.F("\n");
  }
}
}  // namespace

// The line formats and their order have to stay in step with DumpLoadedKzbin; a change to one side
// alone makes equal programs dump differently.
std::string DumpProgram(const KzbinProgram& p) {
  Dump d;
  const KzbinConfig& c = p.config;
  // Width and height are printed whole and the other settings only by their low byte, so 0x101
  // shows as 1.
  d.F("config width=%u height=%u show=%u threaded=%u developer=%u sound=%u resizable=%u frame=%u unused=%u "
      "loose_unpacked=%u loose_packed=%u images=",
      c.width, c.height, c.windowByte & 0xFF, c.threaded & 0xFF, c.developer & 0xFF, c.sound & 0xFF,
      c.resizable & 0xFF, c.frameStyle & 0xFF, c.unused & 0xFF, c.looseUnpacked & 0xFF, c.loosePacked & 0xFF);
  d.Hex(c.imageOrder, 8);
  d.F(" sounds=");
  d.Hex(c.soundOrder, 4);
  d.F(" title=");
  // An empty title is dumped as a single blank, so the loaded title has to be one blank for the
  // dumps to agree.
  d.Text(c.title.empty() ? std::string(" ") : c.title);
  d.F("\n");
  d.F("vars %u word=%u\n", p.variableCount, p.variableWord);
  // Entries past the first 256 are left out of the dump.
  for (size_t i = 0; i < p.errors.size() && i < 256; ++i) {
    d.F("error %u ", p.errors[i].first);
    d.Text(p.errors[i].second);
    d.F("\n");
  }
  for (int s = 0; s < kCommandSlotCount; ++s) {
    const KzbinCommand& k = p.commands[s];
    // Empty slots are skipped by the same test as on the loaded side, so the lines that remain
    // pair up.
    if (k.name.empty() && k.args.empty()) continue;
    d.F("command %d %s", s, k.name.c_str());
    for (const KzbinCommandArg& a : k.args) d.F(" (%s %u %u)", a.name.c_str(), a.type, a.check);
    d.F("\n");
  }
  // Entries the program did not give are printed as empty texts, so the number of errno lines is
  // fixed.
  for (int i = 0; i < kErrnoTextCount; ++i) {
    d.F("errno ");
    d.Text(i < (int)p.errnoTexts.size() ? p.errnoTexts[i] : std::string());
    d.F("\n");
  }
  d.F("keycodes ");
  d.Hex(p.keyCodes, 256);
  d.F("\n");
  for (const KzbinScript& s : p.scripts) {
    d.F("file %u ", s.number);
    d.Text(s.name);
    d.F(" value=%u\n", s.value);
  }
  // The declarations are written to their file form first and read back past its header, so one
  // record reader serves both dumps.
  std::vector<uint8_t> kzv = WriteKzv(p);
  DeclarationRecords(d, kzv.data() + kKzvRecords, kzv.size() - kKzvRecords, (uint32_t)p.declarations.size());
  // A label's number is its index in this sorted list, not its place in the source; labelNumber
  // below depends on that.
  std::vector<KzbinLabel> sorted = SortedLabels(p.labels);
  for (size_t i = 0; i < sorted.size(); ++i) {
    const KzbinLabel& l = sorted[i];
    d.F("label %zu ", i);
    d.Text(l.name);
    d.F(" hash=%08X target=%u file=%u block=%u loop=%u\n", MurmurHash2(l.name.data(), l.name.size()), l.target,
        l.file, l.blockDepth, l.loopDepth);
  }
  auto labelNumber = [&](const std::string& name) -> int {
    for (size_t i = 0; i < sorted.size(); ++i)
      if (sorted[i].name == name) return (int)i;
    return -1;
  };
  for (const KzbinScript& s : p.scripts) {
    d.F("code %u count=%zu\n", s.number, s.code.size());
    // Collects the expression bytes of the whole script. An argument's offset is the size before
    // its bytes are added: after a first expression of 5 bytes, the next starts at 5. Fixed-length
    // arguments add nothing and show offset 0.
    std::vector<uint8_t> area;
    for (size_t k = 0; k < s.code.size(); ++k) {
      const KzbinInstruction& ins = s.code[k];
      d.F(" %zu: slot=%u argc=%zu op=%u line=%u\n", k, ins.slot, ins.args.size(), ins.operand, ins.line);
      for (size_t a = 0; a < ins.args.size(); ++a) {
        const KzbinArgument& r = ins.args[a];
        uint8_t type = r.exprType, extra = r.extra;
        uint32_t length = r.fixedLength ? r.length : (uint32_t)r.expr.size();
        uint32_t offset = r.fixedLength ? 0 : (uint32_t)area.size();
        std::string name;
        int label = !r.fixedLength && ConstantLabel(r.expr, &name) ? labelNumber(name) : -1;
        // The loader resolves constant goto and call labels in place.
        if (ins.slot == 42 && a == 0 && label >= 0) length = kResolvedGotoBase + (uint32_t)label;
        // The label number is split over two bytes: label 300 is 0x12C, giving type 44 and extra
        // 1. Number 0 gets the same zeros as an expression that names no label.
        if (ins.slot == 43 && r.id == 0) {
          bool fits = label > 0 && label <= 0xFFFF;
          type = fits ? (uint8_t)label : 0;
          extra = fits ? (uint8_t)(label >> 8) : 0;
        }
        // The bytes are added even when a label was resolved, since only the printed fields change
        // and later offsets still count them.
        if (!r.fixedLength) area.insert(area.end(), r.expr.begin(), r.expr.end());
        d.F("  id=%u type=%u extra=%u length=%u offset=%u\n", r.id, type, extra, length, offset);
      }
    }
    d.F(" area=");
    d.Hex(area.data(), area.size());
    d.F("\n");
  }
  return d.s;
}

extern EngineConfig g_AsmLoadedConfig;
extern bool g_AsmConfigLoaded;

// Reads the engine's global tables, so the table loaders must have run before it. Script code is
// the exception and is loaded here, file by file.
std::string DumpLoadedKzbin() {
  Dump d;
  const EngineConfig& c = g_AsmLoadedConfig;
  // The refusal is printed as a line of its own, so the dump cannot equal that of a program.
  if (!g_AsmConfigLoaded) {
    d.F("config refused\n");
  } else {
    d.F("config width=%u height=%u show=%u threaded=%u developer=%u sound=%u resizable=%u frame=%u unused=%u "
        "loose_unpacked=%u loose_packed=%u images=",
        c.screenWidth, c.screenHeight, c.windowByte, c.threadedMode, c.developerSwitch, c.soundKeepAlive,
        c.resizableFrame, c.frameStyle, c.unusedByte, c.looseFilesFirstUnpacked, c.looseFilesFirstPacked);
    d.Hex(c.imageExtensionOrder, 8);
    d.F(" sounds=");
    d.Hex(c.soundExtensionOrder, 4);
    d.F(" title=");
    d.Text(c.title, strlen(c.title));
    d.F("\n");
  }
  // The engine's count is one higher than the number printed: 101 shows as 100. Zero is tested
  // first because subtracting from it would wrap round.
  d.F("vars %u word=%u\n", g_VariableCount ? g_VariableCount - 1 : 0, g_VariableTableWord);
  for (int i = 0; i < g_ErrorTextCount; ++i) {
    d.F("error %u ", ErrorTextTable[i].code);
    d.Text(ErrorTextTable[i].text, strlen(ErrorTextTable[i].text));
    d.F("\n");
  }
  for (int s = 0; s < kCommandSlotCount; ++s) {
    const CommandDefinition& k = CommandDefinitions[s];
    if ((!k.name || !*k.name) && !k.argCount) continue;
    d.F("command %d %s", s, k.name ? k.name : "");
    for (int a = 0; a < k.argCount; ++a) d.F(" (%s %u %u)", k.argNames[a], k.argTypes[a], k.argChecks[a]);
    d.F("\n");
  }
  for (int i = 0; i < kErrnoTextCount; ++i) {
    d.F("errno ");
    d.Text(g_ErrnoTexts[i] ? g_ErrnoTexts[i] : "", g_ErrnoTexts[i] ? strlen(g_ErrnoTexts[i]) : 0);
    d.F("\n");
  }
  d.F("keycodes ");
  d.Hex(g_KeyCodeTable, 256);
  d.F("\n");
  for (uint32_t i = 0; i < g_ScriptFileCount; ++i) {
    d.F("file %u ", i);
    d.Text(ScriptFileName(i), strlen(ScriptFileName(i)));
    d.F(" value=%u\n", g_ScriptFileValues ? g_ScriptFileValues[i] : 0);
  }
  if (g_DeclarationData)
    DeclarationRecords(d, g_DeclarationData + kKzvRecords, g_DeclarationSize - kKzvRecords, g_DeclarationCount);
  for (uint32_t i = 0; i < g_LabelCount; ++i) {
    const LabelRecord& l = g_LabelTable[i];
    d.F("label %u ", i);
    d.Text(l.name, strlen(l.name));
    d.F(" hash=%08X target=%u file=%u block=%u loop=%u\n", l.hash, l.target, l.file, l.blockDepth, l.loopDepth);
  }
  for (uint32_t f = 0; f < g_ScriptFileCount; ++f) {
    // A file that fails to load gets its own line and the loop goes on, so the remaining files
    // still appear.
    if (!LoadScriptCode(f)) {
      d.F("code %u unreadable\n", f);
      continue;
    }
    const ScriptCode* s = g_ScriptCodeTable[f];
    d.F("code %u count=%u\n", f, s->instructionCount);
    for (uint32_t k = 0; k < s->instructionCount; ++k) {
      // Instructions have a fixed size, so number k starts k * kInstructionSize bytes into the
      // code section. The slot has to be read after LoadScriptCode, which changes these bytes.
      const uint8_t* plainSlot = s->fileData + kCodeSections + (size_t)k * kInstructionSize;
      uint8_t slot = plainSlot[0];  // the loader descrambles in place
      d.F(" %u: slot=%u argc=%u op=%u line=%u\n", k, slot, s->argCounts[k], s->operands[k], s->lineTable[k]);
      // firstArgs[k] points to the first of argCounts[k] records that stand one after another.
      for (int a = 0; a < s->argCounts[k]; ++a) {
        const ArgumentRecord& r = s->firstArgs[k][a];
        d.F("  id=%u type=%u extra=%u length=%u offset=%u\n", r.id, r.exprType, r.extra, r.length, r.offset);
      }
    }
    d.F(" area=");
    d.Hex(s->exprArea, s->exprSize);
    d.F("\n");
  }
  return d.s;
}
