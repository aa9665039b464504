// Byte layouts of the compiled files in kzbin, shared by the engine's
// loaders and the fixture assembler so that both read and write the same
// offsets. All integers are little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "core/byte_order.h"

// File names as the locator sees them.
constexpr const char kKzcfgName[] = "kzbin\\kzcfg.qbn";
constexpr const char kKzeName[] = "kzbin\\kze.qbn";
constexpr const char kKzcName[] = "kzbin\\kzc.qbn";
constexpr const char kKztName[] = "kzbin\\kzt.qbn";
constexpr const char kKztListName[] = "kzbin\\kzt_list.qbn";
constexpr const char kKzvName[] = "kzbin\\kzv.qbn";
constexpr const char kKzlName[] = "kzbin\\kzl.qbn";
constexpr const char kScriptCodeNameFormat[] = "kzbin\\kzt%05d.qbn";

// kzcfg.qbn
constexpr size_t kCfgWidth = 16, kCfgHeight = 20, kCfgWindowByte = 24, kCfgImageOrder = 28,
                 kCfgSoundOrder = 36, kCfgThreaded = 40, kCfgDeveloper = 44, kCfgSoundKeepAlive = 48,
                 kCfgResizable = 52, kCfgFrameStyle = 56, kCfgUnused = 60, kCfgLooseUnpacked = 64,
                 kCfgLoosePacked = 68, kCfgTitleLength = 76, kCfgTitle = 78;

// kze.qbn, kzc.qbn, kzt_list.qbn, kzl.qbn: a count at 8.
constexpr size_t kTableCountOffset = 8;
constexpr size_t kKzeEntries = 16;
constexpr size_t kKzcRecords = 16;
constexpr int kErrnoTextCount = 37;
constexpr int kKeyCodeTableSize = 256;
constexpr size_t kKztListRecords = 12;
constexpr size_t kKztListSkip = 16;  // bytes after each name
constexpr size_t kKzvCountOffset = 8;  // u16
constexpr size_t kKzvRecords = 10;
constexpr size_t kKzlBuckets = 12;
constexpr size_t kKzlLabels = 12 + 256 * 4;

// kzt.qbn
constexpr size_t kKztVersion = 4, kKztCount = 8, kKztWord12 = 12, kKztSize = 16;
constexpr uint32_t kVariableTableVersion = 555;
// Variable numbers are u16 everywhere they are stored.
constexpr uint32_t kVariableCountMax = 65535;

// kzt%05d.qbn
constexpr size_t kCodeInstructionCount = 8, kCodeSectionSizes = 12, kCodeSections = 32;
constexpr size_t kInstructionSize = 4;
constexpr size_t kArgumentRecordSize = 12;
constexpr int kCommandSlotCount = 121;

// One instruction of section 1.
struct InstructionRecord {
  uint8_t slot;
  uint8_t argCount;
  uint16_t operand;
};

// One argument record of section 2 (12 bytes, as stored).
struct ArgumentRecord {
  uint8_t id;
  uint8_t spare;
  uint8_t exprType;
  uint8_t extra;
  uint32_t length;
  uint32_t offset;
};
static_assert(sizeof(ArgumentRecord) == 12, "argument record layout");

// A resolved goto keeps its label number in the length field from here up.
constexpr uint32_t kResolvedGotoBase = 0x10000000;

// kzv.qbn declaration scope kinds.
constexpr uint8_t kScopeGlobal = 1, kScopeFile = 2, kScopeGlobalKept = 3;

inline double ReadF64(const uint8_t* p) {
  uint64_t v = ReadU64(p);
  double d;
  memcpy(&d, &v, 8);
  return d;
}

// Section scrambling: byte i of a section XOR key[i mod 4]; its own inverse.
inline void ScrambleSection(uint8_t* data, size_t size, const uint8_t key[4]) {
  for (size_t i = 0; i < size; ++i) data[i] ^= key[i & 3];
}

// The expression opcodes.
enum ExprOpcode : uint8_t {
  kOpByte = 'B', kOpWord = 'W', kOpInt = 'I', kOpLong = 'L', kOpFloat = 'F', kOpString = 'M',
  kOpVariable = 'H', kOpBracket = 'V', kOpTarget = 'v', kOpClose = ')', kOpNegate = 'R',
  kOpToString = 's', kOpToNumber = 'i', kOpAdd = '+', kOpSub = '-', kOpMul = '*', kOpDiv = '/',
  kOpMod = '%', kOpEq = '=', kOpNe = '!', kOpGt = '>', kOpLt = '<', kOpGe = 'Z', kOpLe = 'S',
  kOpBitAnd = 'A', kOpBitOr = 'O', kOpBitXor = '^', kOpLogAnd = '&', kOpLogOr = '|', kOpComma = ',',
};
// Record header: opcode, u16 operand length.
constexpr size_t kExprHeader = 3;
