/*
 * Turns compiled table files into the engine's global tables and frees them again. A loader reads
 * a whole file through a replaceable reader and passes the buffer to a parser, which returns 0, or
 * 1 after a report. Error texts, command definitions and declarations point into their file
 * buffers, so those parsers keep the buffer; the others copy what they need and the loader frees
 * it. Variables are created later by walking the kept declaration records again, so the variable
 * table header must be loaded by then. The name list and the script code table share one file
 * count, which fixes the order of freeing them.
 */
#include "vm/table_files.h"
#include "core/error_report.h"
#include "files/file_locator.h"
#include "files/hashes.h"
#include "vm/evaluator.h"
#include "vm/script_code.h"
#include "vm/variables.h"
#include <cstdlib>
#include <cstring>

CompiledFileReader g_CompiledFileReader = ReadEngineFile;
ErrorTextEntry ErrorTextTable[256];
int g_ErrorTextCount = 0;
CommandDefinition CommandDefinitions[kCommandSlotCount];
static_assert(kErrnoTextCount == kFileErrorTextCount, "one text per C runtime error number 0..36");
uint8_t g_KeyCodeTable[kKeyCodeTableSize];
uint32_t g_VariableTableWord = 0;
char** g_ScriptFileNames = nullptr;
uint32_t* g_ScriptFileValues = nullptr;
uint8_t* g_DeclarationData = nullptr;
uint32_t g_DeclarationSize = 0;
uint16_t g_DeclarationCount = 0;

// Owns the kze buffer that the text pointers of ErrorTextTable and g_errorTexts point into.
static uint8_t* g_errorTextData = nullptr;
static uint8_t* g_commandData = nullptr;
// Owns the argument arrays, one block per slot. CommandDefinitions merely points into these
// blocks, so a slot and its block are cleared together.
static void* g_commandArgBlocks[kCommandSlotCount];
// The codes and texts again as parallel arrays, the form SetCompiledErrorTable takes. They are
// static, so the pointers handed over outlive the parser call.
static uint32_t g_errorCodes[256];
static const char* g_errorTexts[256];

// The outputs are cleared first, so a caller sees null and 0 when no reader is set.
int ReadCompiledFile(const char* name, uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  if (!g_CompiledFileReader) {
    ReportErrorF(104060, 1, name);
    return -1;
  }
  return g_CompiledFileReader(name, data, size);
}

// Returns 1, the parsers' failure result, so that a failed take can be reported and left in one
// statement.
static int Damaged(const char* name) {
  ReportErrorF(104010, 1, name);
  return 1;
}

// A bounded reader over a file buffer: every take checks what is left.
struct Cursor {
  // p + left stays the end of the buffer. A take that fails moves neither field, but the takes
  // before it in the same condition stay consumed.
  const uint8_t* p;
  size_t left;
  bool Skip(size_t n) {
    // Comparing with what is left, instead of forming p + n first, keeps a huge length from the
    // file from overflowing the pointer.
    if (n > left) return false;
    p += n;
    left -= n;
    return true;
  }
  bool U8(uint8_t* v) {
    if (left < 1) return false;
    *v = *p;
    return Skip(1);
  }
  bool U16(uint16_t* v) {
    if (left < 2) return false;
    *v = ReadU16(p);
    return Skip(2);
  }
  bool U32(uint32_t* v) {
    if (left < 4) return false;
    *v = ReadU32(p);
    return Skip(4);
  }
  // A zero-terminated string that must end inside the buffer.
  bool Str(const char** s) {
    const void* z = memchr(p, 0, left);
    if (!z) return false;
    *s = (const char*)p;
    // The added 1 steps over the terminator: "ab" consumes three bytes. The string is not copied,
    // so it lives as long as the buffer.
    return Skip((size_t)((const uint8_t*)z - p) + 1);
  }
};

const char* CommandName(int slot) {
  if (slot < 0 || slot >= kCommandSlotCount || !CommandDefinitions[slot].name) return "";
  return CommandDefinitions[slot].name;
}

const char* ArgumentName(int slot, int id) {
  if (slot < 0 || slot >= kCommandSlotCount) return "";
  const CommandDefinition& d = CommandDefinitions[slot];
  // A cleared slot has argCount 0, so the range test returns before its null argNames is indexed.
  if (id < 0 || id >= d.argCount || !d.argNames[id]) return "";
  return d.argNames[id];
}

const char* ScriptFileName(uint32_t file) {
  if (!g_ScriptFileNames || file >= g_ScriptFileCount) return "";
  return g_ScriptFileNames[file];
}

// ---------------------------------------------------------------- kze

int ParseErrorTexts(uint8_t* data, size_t size) {
  free(g_errorTextData);
  g_errorTextData = data;
  g_ErrorTextCount = 0;
  // Slots the file does not fill keep an empty text instead of a pointer into the buffer just
  // freed.
  for (auto& e : ErrorTextTable) e = {0, ""};
  Cursor c{data, size};
  uint32_t count;
  if (!c.Skip(kTableCountOffset) || !c.U32(&count) || !c.Skip(4)) return Damaged(kKzeName);
  // The table has 256 slots; entries past them are not read.
  if (count > 256) count = 256;
  for (uint32_t i = 0; i < count; ++i) {
    if (!c.U32(&ErrorTextTable[i].code) || !c.Str(&ErrorTextTable[i].text)) return Damaged(kKzeName);
    g_errorCodes[i] = ErrorTextTable[i].code;
    g_errorTexts[i] = ErrorTextTable[i].text;
  }
  // Set after the last record, so a file damaged part way leaves the count at 0.
  g_ErrorTextCount = (int)count;
  SetCompiledErrorTable(g_ErrorTextCount, g_errorCodes, g_errorTexts);
  return 0;
}

// ---------------------------------------------------------------- kzc

static void FreeCommandDefinitions() {
  // Runs before a new parse as well as at shutdown. The definitions are reset because their names
  // point into the buffer freed below.
  for (int s = 0; s < kCommandSlotCount; ++s) {
    free(g_commandArgBlocks[s]);
    g_commandArgBlocks[s] = nullptr;
    CommandDefinitions[s] = {};
  }
  // The error texts point into the buffer that goes now.
  for (const char*& text : g_ErrnoTexts) text = nullptr;
  free(g_commandData);
  g_commandData = nullptr;
}

// After the count come the command records, then the C runtime error texts, then the key code
// table, with no offsets between them, so each part is found by reading through the one before. On
// failure the buffer stays owned, and the slots already filled keep valid names.
int ParseCommandDefinitions(uint8_t* data, size_t size) {
  FreeCommandDefinitions();
  g_commandData = data;
  Cursor c{data, size};
  uint32_t count;
  if (!c.Skip(kTableCountOffset) || !c.U32(&count) || !c.Skip(4)) return Damaged(kKzcName);
  // Each record takes at least two bytes: a count beyond that is damage.
  if (count > c.left / 2) return Damaged(kKzcName);
  for (uint32_t k = 0; k < count; ++k) {
    const char* name;
    uint8_t argc;
    if (!c.Str(&name) || !c.U8(&argc)) return Damaged(kKzcName);
    const char** names = nullptr;
    uint8_t* types = nullptr;
    // Records past the last slot are still read to the end but not stored, because the error texts
    // start after them.
    if (k < (uint32_t)kCommandSlotCount) {
      // One block holds argc name pointers, then argc type bytes, then argc check bytes; the
      // pointers come first to stay aligned. With 8-byte pointers and argc 3 it is 31 bytes, types
      // at 24 and checks at 27. The extra byte keeps the size above zero, so null means out of
      // memory.
      void* block = calloc(1, argc * (sizeof(char*) + 2) + 1);
      if (!block) {
        ReportError(100010, 1);
        return 1;
      }
      g_commandArgBlocks[k] = block;
      names = (const char**)block;
      types = (uint8_t*)(names + argc);
      CommandDefinitions[k] = {name, argc, names, types, types + argc};
    }
    for (int a = 0; a < argc; ++a) {
      const char* an;
      uint8_t type, check;
      if (!c.Str(&an) || !c.U8(&type) || !c.U8(&check)) return Damaged(kKzcName);
      if (names) {
        names[a] = an;
        types[a] = type;
        types[argc + a] = check;
      }
    }
  }
  for (int i = 0; i < kErrnoTextCount; ++i)
    if (!c.Str(&g_ErrnoTexts[i])) return Damaged(kKzcName);
  if (c.left < (size_t)kKeyCodeTableSize) return Damaged(kKzcName);
  memcpy(g_KeyCodeTable, c.p, kKeyCodeTableSize);
  // Reached only when the whole file has been read, so the definitions and key codes are in place
  // before the command table is set up.
  InitCommandTable();
  return 0;
}

// ---------------------------------------------------------------- kzt

int ParseVariableTableHeader(const uint8_t* data, size_t size) {
  if (size < kKztSize) return Damaged(kKztName);
  if (ReadU32(data + kKztVersion) != kVariableTableVersion) {
    ReportError(105000, 1);
    return 1;
  }
  uint32_t n = ReadU32(data + kKztCount);
  // Variable numbers are stored as u16; a larger N (or one that wraps N + 1)
  // is damage.
  if (n > kVariableCountMax) return Damaged(kKztName);
  g_VariableTableWord = ReadU32(data + kKztWord12);
  // Asks for one record more than the stored N: N = 2999 passes 3000. A failure becomes 1 like the
  // other parser results.
  return AllocVariableTable(n + 1) == 0 ? 0 : 1;
}

// ---------------------------------------------------------------- kzt_list

static void FreeScriptFileList() {
  // The number of names comes from g_ScriptFileCount, so this must run before that count is
  // changed or zeroed.
  if (g_ScriptFileNames)
    for (uint32_t i = 0; i < g_ScriptFileCount; ++i) free(g_ScriptFileNames[i]);
  free(g_ScriptFileNames);
  free(g_ScriptFileValues);
  g_ScriptFileNames = nullptr;
  g_ScriptFileValues = nullptr;
}

// Releases the old script code using the old count, then makes an empty table. The new count is
// stored after the allocation succeeds; on failure the table is null and the count 0, so loops
// over it do nothing.
int AllocScriptCodeTable(uint32_t count) {
  if (g_ScriptCodeTable) {
    for (uint32_t i = 0; i < g_ScriptFileCount; ++i) FreeScriptCode(g_ScriptCodeTable[i]);
    free(g_ScriptCodeTable);
  }
  g_ScriptCodeTable = (ScriptCode**)calloc(count ? count : 1, sizeof(ScriptCode*));
  if (!g_ScriptCodeTable) {
    g_ScriptFileCount = 0;
    ReportError(100010, 1);
    return -1;
  }
  g_ScriptFileCount = count;
  return 0;
}

// A record is a file number, a name length, the name bytes, a skipped stretch and a value. The old
// names are freed first because AllocScriptCodeTable replaces the count they are freed by.
int ParseScriptFileList(const uint8_t* data, size_t size) {
  FreeScriptFileList();
  Cursor c{data, size};
  uint32_t count;
  if (!c.Skip(kTableCountOffset) || !c.U32(&count)) return Damaged(kKztListName);
  const size_t minRecord = 4 + 4 + kKztListSkip + 4;
  // minRecord is the size of a record with an empty name. Dividing avoids overflow and rejects an
  // absurd count before anything is allocated for it.
  if (count > c.left / minRecord) return Damaged(kKztListName);
  if (AllocScriptCodeTable(count) != 0) return 1;
  g_ScriptFileNames = (char**)calloc(count ? count : 1, sizeof(char*));
  g_ScriptFileValues = (uint32_t*)calloc(count ? count : 1, sizeof(uint32_t));
  if (!g_ScriptFileNames || !g_ScriptFileValues) {
    ReportError(100010, 1);
    return 1;
  }
  // Every name starts empty: a number given twice leaves another one unset,
  // and error headers must still have a text to show.
  for (uint32_t i = 0; i < count; ++i) {
    g_ScriptFileNames[i] = (char*)calloc(1, 1);
    if (!g_ScriptFileNames[i]) {
      ReportError(100010, 1);
      return 1;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n, len, value;
    if (!c.U32(&n) || !c.U32(&len) || len > c.left) return Damaged(kKztListName);
    const uint8_t* name = c.p;
    if (!c.Skip(len) || !c.Skip(kKztListSkip) || !c.U32(&value)) return Damaged(kKztListName);
    if (n >= count) {
      ReportError(901030, 1);
      return 1;
    }
    // The name in the file has no terminator, so the copy gets one byte more for it.
    char* copy = (char*)malloc((size_t)len + 1);
    if (!copy) {
      ReportError(100010, 1);
      return 1;
    }
    memcpy(copy, name, len);
    copy[len] = 0;
    // Releases the empty placeholder, or the earlier name when the number is repeated; the last
    // record wins.
    free(g_ScriptFileNames[n]);
    g_ScriptFileNames[n] = copy;
    // Stored by record position, while the name is stored by file number: a first record with
    // number 2 sets name 2 and value 0.
    g_ScriptFileValues[i] = value;
  }
  return 0;
}

// ---------------------------------------------------------------- kzv

struct Declaration {
  uint8_t scope, attribute;
  uint16_t file, variable;
  uint8_t type, dimCount;
  const uint8_t* sizes;
  const uint8_t* init;
  uint16_t initLength;  // string expression length (type 3)
};

// Reads one record; false when it does not fit or is malformed.
static bool TakeDeclaration(Cursor& c, Declaration* d) {
  if (!c.U8(&d->scope) || !c.U8(&d->attribute) || !c.U16(&d->file) || !c.U16(&d->variable) ||
      !c.U8(&d->type) || !c.U8(&d->dimCount))
    return false;
  // Later code relies on both limits: the dimension count bounds the sizes copied into a
  // variable's record, and the type indexes the mask array in ReinitGlobalVariables.
  if (d->dimCount > kMaxDimensions || d->type < kVarInt || d->type > kVarString) return false;
  d->sizes = c.p;
  if (!c.Skip(4u * d->dimCount)) return false;
  d->init = c.p;
  d->initLength = 0;
  // A string carries a 16-bit length and that many bytes of expression; the numeric types carry an
  // 8-byte value.
  if (d->type == kVarString) {
    if (!c.U16(&d->initLength)) return false;
    d->init = c.p;
    return c.Skip(d->initLength);
  }
  return c.Skip(8);
}

int ParseVariableDeclarations(uint8_t* data, size_t size) {
  free(g_DeclarationData);
  g_DeclarationData = data;
  g_DeclarationSize = (uint32_t)size;
  g_DeclarationCount = 0;
  if (size < kKzvRecords) return Damaged(kKzvName);
  uint16_t count = ReadU16(data + kKzvCountOffset);
  // Walk every record once now, so that later walks can trust the layout.
  Cursor c{data + kKzvRecords, size - kKzvRecords};
  Declaration d;
  for (uint32_t i = 0; i < count; ++i)
    if (!TakeDeclaration(c, &d)) return Damaged(kKzvName);
  // The count is published after the walk, so a damaged file declares nothing. Variable numbers
  // are not checked here but when variables are created, against the table size of that moment.
  g_DeclarationCount = count;
  return 0;
}

// Walks all records from the start, since their lengths vary, and stops at the first failure.
// Variables made before it stay as they are.
int CreateDeclaredVariables(int scope) {
  char* buffer = (char*)malloc(kEvalStringSize);
  if (!buffer) {
    ReportError(100010, 1);
    return -1;
  }
  int result = 0;
  if (!g_DeclarationData) {
    free(buffer);
    return 0;
  }
  Cursor c{g_DeclarationData + kKzvRecords, g_DeclarationSize > kKzvRecords ? g_DeclarationSize - kKzvRecords : 0};
  Declaration d;
  for (uint32_t i = 0; i < g_DeclarationCount && result == 0; ++i) {
    if (!TakeDeclaration(c, &d)) break;
    // Tested before the scope, so a bad number fails the call even when its record belongs to
    // another scope.
    if (d.variable >= g_VariableCount) {
      ReportError(900070, 1);
      result = -1;
      break;
    }
    // A negative scope takes both global kinds; otherwise the scope is a script file number.
    bool match = scope < 0 ? (d.scope == kScopeGlobal || d.scope == kScopeGlobalKept)
                           : (d.scope == kScopeFile && d.file == (uint32_t)scope);
    if (!match) continue;
    VariableRecord& v = g_VariableTable[d.variable];
    v.attribute = d.attribute;
    v.dimCount = (int8_t)d.dimCount;
    // Unused dimensions are zeroed: two sizes 10 and 5 give 10, 5, then zeros.
    for (int k = 0; k < kMaxDimensions; ++k) v.dims[k] = k < d.dimCount ? ReadU32(d.sizes + 4 * k) : 0;
    if (d.type == kVarInt) {
      result = InitIntVariable(d.variable, (int64_t)ReadU64(d.init));
    } else if (d.type == kVarFloat) {
      result = InitFloatVariable(d.variable, ReadF64(d.init));
    } else {
      // The initial value of a string is an expression, evaluated anew at each creation. Emptying
      // the buffer drops the previous variable's text.
      buffer[0] = 0;
      int len = EvalToString(buffer, d.init, d.initLength);
      result = InitStringVariable(d.variable, buffer, (size_t)len);
    }
  }
  free(buffer);
  return result;
}

// Applies one record in the same way as the loop of CreateDeclaredVariables, so a change to one
// belongs in both. The caller has checked the variable number and supplies a buffer of
// kEvalStringSize.
static int InitFromDeclaration(const Declaration& d, char* buffer) {
  VariableRecord& v = g_VariableTable[d.variable];
  v.attribute = d.attribute;
  v.dimCount = (int8_t)d.dimCount;
  for (int k = 0; k < kMaxDimensions; ++k) v.dims[k] = k < d.dimCount ? ReadU32(d.sizes + 4 * k) : 0;
  if (d.type == kVarInt) return InitIntVariable(d.variable, (int64_t)ReadU64(d.init));
  if (d.type == kVarFloat) return InitFloatVariable(d.variable, ReadF64(d.init));
  buffer[0] = 0;
  int len = EvalToString(buffer, d.init, d.initLength);
  return InitStringVariable(d.variable, buffer, (size_t)len);
}

int ReinitGlobalVariables(int scope, uint8_t intMask, uint8_t floatMask, uint8_t stringMask) {
  char* buffer = (char*)malloc(kEvalStringSize);
  if (!buffer) {
    ReportError(100010, 1);
    return -1;
  }
  int result = 0;
  Cursor c{g_DeclarationData ? g_DeclarationData + kKzvRecords : nullptr,
           g_DeclarationData && g_DeclarationSize > kKzvRecords ? g_DeclarationSize - kKzvRecords : 0};
  // Indexed by the declaration's type; entry 0 is filler.
  const uint8_t masks[4] = {0, intMask, floatMask, stringMask};
  Declaration d;
  for (uint32_t i = 0; g_DeclarationData && i < g_DeclarationCount && result == 0; ++i) {
    if (!TakeDeclaration(c, &d)) break;
    // Globals of the kept kind are passed over here, so they hold their values. The range check
    // comes after this test, so skipped records cannot fail the call.
    if (scope != -1 || d.scope != kScopeGlobal) continue;
    if (d.variable >= g_VariableCount) {
      ReportError(900070, 1);
      result = -1;
      break;
    }
    // Attribute 3 tests bit 1 << 2 = 4, so an integer mask of 5 takes attributes 1 and 3 and skips
    // 2 and 4.
    if (d.attribute >= 1 && d.attribute <= 4 && !(masks[d.type] & (1u << (d.attribute - 1)))) continue;
    result = InitFromDeclaration(d, buffer);
  }
  free(buffer);
  return result;
}

// ---------------------------------------------------------------- kzl

static void FreeLabelTable() {
  for (uint32_t i = 0; i < g_LabelCount; ++i) free(g_LabelTable[i].name);
  free(g_LabelTable);
  g_LabelTable = nullptr;
  g_LabelCount = 0;
}

int ParseLabelTable(const uint8_t* data, size_t size) {
  FreeLabelTable();
  Cursor c{data, size};
  uint32_t count;
  if (!c.Skip(kTableCountOffset) || !c.U32(&count)) return Damaged(kKzlName);
  for (int b = 0; b < 256; ++b)
    if (!c.U32(&g_LabelBucketStarts[b])) return Damaged(kKzlName);
  // The fixed part of a label adds up to 13 bytes, so with 130 bytes left a count above 10 is
  // damage.
  const size_t minLabel = 1 + 4 + 4 + 2 + 1 + 1;
  if (count > c.left / minLabel) return Damaged(kKzlName);
  g_LabelTable = (LabelRecord*)calloc(count ? count : 1, sizeof(LabelRecord));
  if (!g_LabelTable) {
    ReportError(100010, 1);
    return 1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t len;
    if (!c.U8(&len) || len > c.left) return Damaged(kKzlName);
    const uint8_t* name = c.p;
    LabelRecord& l = g_LabelTable[i];
    if (!c.Skip(len) || !c.U32(&l.hash) || !c.U32(&l.target) || !c.U16(&l.file) || !c.U8(&l.blockDepth) ||
        !c.U8(&l.loopDepth))
      return Damaged(kKzlName);
    l.name = (char*)malloc((size_t)len + 1);
    if (!l.name) {
      ReportError(100010, 1);
      return 1;
    }
    memcpy(l.name, name, len);
    l.name[len] = 0;
    // Raised label by label, once the name is allocated, so that FreeLabelTable releases exactly
    // the finished names after a failure part way.
    g_LabelCount = i + 1;
  }
  // The first bucket starts at 0 whatever the file says.
  g_LabelBucketStarts[0] = 0;
  // A bucket start past the table would start the walk outside it.
  for (auto& s : g_LabelBucketStarts)
    if (s > count) s = count;
  return 0;
}

// ---------------------------------------------------------------- loaders

typedef int (*OwningParser)(uint8_t*, size_t);
typedef int (*ViewParser)(const uint8_t*, size_t);

// The parser owns the buffer from its first steps, even if it then fails, so freeing it here would
// free it twice.
static int LoadOwned(const char* name, OwningParser parse) {
  uint8_t* data;
  uint32_t size;
  if (ReadCompiledFile(name, &data, &size) != 0) return 1;
  return parse(data, size);
}

// For parsers that keep no pointer into the buffer, which is freed here whether or not they
// succeed.
static int LoadView(const char* name, ViewParser parse) {
  uint8_t* data;
  uint32_t size;
  if (ReadCompiledFile(name, &data, &size) != 0) return 1;
  int r = parse(data, size);
  free(data);
  return r;
}

int LoadErrorTexts() { return LoadOwned(kKzeName, ParseErrorTexts); }
int LoadCommandDefinitions() { return LoadOwned(kKzcName, ParseCommandDefinitions); }
int LoadVariableTableHeader() { return LoadView(kKztName, ParseVariableTableHeader); }
int LoadScriptFileList() { return LoadView(kKztListName, ParseScriptFileList); }
int LoadVariableDeclarations() { return LoadOwned(kKzvName, ParseVariableDeclarations); }
int LoadLabelTable() { return LoadView(kKzlName, ParseLabelTable); }

void FreeCompiledTables() {
  // The evaluator's code area and the error table are detached before the memory behind them is
  // freed.
  SetEvalCodeArea(nullptr, 0);
  SetCompiledErrorTable(0, nullptr, nullptr);
  free(g_errorTextData);
  g_errorTextData = nullptr;
  g_ErrorTextCount = 0;
  FreeCommandDefinitions();
  FreeVariableTable();
  // Has to come before g_ScriptFileCount is zeroed below, or the names would leak.
  FreeScriptFileList();
  if (g_ScriptCodeTable)
    for (uint32_t i = 0; i < g_ScriptFileCount; ++i) FreeScriptCode(g_ScriptCodeTable[i]);
  free(g_ScriptCodeTable);
  g_ScriptCodeTable = nullptr;
  g_ScriptFileCount = 0;
  free(g_DeclarationData);
  g_DeclarationData = nullptr;
  g_DeclarationSize = 0;
  g_DeclarationCount = 0;
  FreeLabelTable();
}
