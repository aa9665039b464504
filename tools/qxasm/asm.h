// qx_asm: the fixture assembler. Turns a small readable text form (see
// README.md) into a KzbinProgram and from there into the compiled kzbin
// files; used by the qxasm tool and in-process by the tests. Not the
// engine's script language: it writes instruction records directly.
//
// Adding an instruction form
// --------------------------
// Every mnemonic is one row of the form table (AsmInstructionForm):
//   - `mnemonic` and the command `slot` it writes;
//   - either `operands`, a template of positional operands separated by
//     top-level commas in the source, written "KIND ID" per operand
//     (e.g. "i0 s1 j2"; a trailing '?' makes an operand optional), or
//   - `handler`, which gets the operand text and emits whatever it needs
//     through AsmEmit / AsmParseOperand / AsmAddLabelJump, and may keep
//     open blocks in ctx.blocks and the lexical depths that labels record
//     (ctx.blockDepth / ctx.loopDepth).
// Operand kinds: i number expression (record type 1), f float expression
// (2), s string expression (3), t string expression with float arithmetic
// (4), j jump target (a label of the same script or an instruction
// number, stored in the record's length field), r raw text (type 1 record
// whose bytes are the text plus a NUL, not an expression).
// Rows are registered by a RegisterXxxForms() function that
// AsmRegisterAllForms() calls: the basic forms live in asm_forms.cpp, the
// flow-control and declaration forms in asm_flow.cpp (RegisterFlowForms),
// the layer command by name in asm_layer.cpp (RegisterLayerForms).
// A form set that keeps block state checks it at the end of each script
// through a hook registered with AsmRegisterScriptEndHook.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "vm/kzbin_format.h"
#include "vm/kzbin_writer.h"

struct AsmContext;
struct AsmInstructionForm;

typedef bool (*AsmFormHandler)(AsmContext& ctx, const AsmInstructionForm& form, const std::string& operands,
                               std::string* error);
typedef bool (*AsmScriptEndHook)(AsmContext& ctx, std::string* error);

struct AsmInstructionForm {
  const char* mnemonic;
  int slot;              // -1 when the handler chooses
  const char* operands;  // template, or null with a handler
  AsmFormHandler handler;
};

// A jump argument naming a label; resolved when the script ends.
struct AsmLabelJump {
  uint32_t instruction, arg;
  std::string label;
  uint32_t sourceLine;
};

// An open block of the flow forms (kind and use are theirs).
struct AsmBlock {
  int kind = 0;
  uint32_t start = 0;
  std::vector<std::pair<uint32_t, uint32_t>> pending;  // (instruction, arg) jumps to patch
  int64_t value = 0;
  uint32_t sourceLine = 0;
};

struct AsmContext {
  KzbinProgram program;
  KzbinScript* script = nullptr;  // the script being assembled; null before the first "script"
  uint32_t sourceLine = 0;        // of the statement being assembled
  uint32_t codeLine = 0;          // line stored in the line table ("@N" overrides the source line)
  uint8_t blockDepth = 0, loopDepth = 0;
  std::vector<AsmBlock> blocks;
  std::vector<AsmLabelJump> labelJumps;
  // The statement's source line (comment removed), and how far its operands
  // have been found in it: expression errors give columns in the line.
  std::string lineText;
  size_t operandCursor = 0;
};

// Column base (0-based) of an operand text inside the current line: where it
// is next found after the operands already compiled, 0 when it is not there
// as written (a handler that rewrote it).
size_t AsmOperandColumn(AsmContext& ctx, const std::string& text);

// Form table.
void AsmRegisterForm(const AsmInstructionForm& form);
void AsmRegisterScriptEndHook(AsmScriptEndHook hook);
void AsmRegisterAllForms();  // idempotent
const AsmInstructionForm* AsmFindForm(const std::string& mnemonic);
void RegisterBasicForms();  // asm_forms.cpp
void RegisterFlowForms();   // asm_flow.cpp
void RegisterLayerForms();  // asm_layer.cpp

// Helpers for handlers. AsmEmit appends an instruction with the current
// code line and returns its index.
uint32_t AsmEmit(AsmContext& ctx, uint8_t slot, uint16_t operand);
KzbinInstruction& AsmInstruction(AsmContext& ctx, uint32_t index);
// Parses one operand of the given kind into an argument record appended to
// instruction `index`. Jump operands naming a label are queued.
bool AsmParseOperand(AsmContext& ctx, uint32_t index, char kind, uint8_t id, const std::string& text,
                     std::string* error);
void AsmAddLabelJump(AsmContext& ctx, uint32_t instruction, uint32_t arg, const std::string& label);
// Splits at top-level commas (outside quotes, (), [] and {}), trimming each.
std::vector<std::string> AsmSplitOperands(const std::string& text, char separator = ',');
std::string AsmTrim(const std::string& text);

// The whole text. On failure the message names the line.
bool AssembleText(const std::string& text, KzbinProgram* out, std::string* error);

// A canonical, line-based dump of a program description: the same text
// the engine-side dump (DumpLoadedKzbin) gives for what the loaders read.
std::string DumpProgram(const KzbinProgram& p);
// The same dump of the tables the engine's loaders hold (after the table
// loaders ran); loads every script file's code on the way.
std::string DumpLoadedKzbin();
// Serves the files from memory to the engine's loaders and runs the table
// loaders as start-up does (without looking for "SYSTEM_START"), over the
// command sets handed over to the script machine (none, one floor's or the
// whole program's: the tables read back the same). 0 or 1 after a report.
int LoadKzbinTables(const KzbinFiles& files);
