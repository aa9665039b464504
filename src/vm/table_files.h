// The compiled table files of kzbin: error texts (kze), command definitions
// (kzc), the variable table header (kzt), the script-file list (kzt_list),
// variable declarations (kzv) and labels (kzl). Each loader has a parser
// over a byte buffer, so damaged files are testable without the locator;
// every count, length and offset is checked against the buffer and a
// damaged file is reported as 104010 with its name.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/file_error_text.h"
#include "vm/kzbin_format.h"

// Reads a whole compiled file through the file sources (the inline search
// rule with its reports). 0 and a heap buffer the caller frees, else -1.
typedef int (*CompiledFileReader)(const char* name, uint8_t** data, uint32_t* size);
extern CompiledFileReader g_CompiledFileReader;
int ReadCompiledFile(const char* name, uint8_t** data, uint32_t* size);

// kze.qbn
struct ErrorTextEntry {
  uint32_t code;
  const char* text;
};
extern ErrorTextEntry ErrorTextTable[256];
extern int g_ErrorTextCount;

// kzc.qbn
struct CommandDefinition {
  const char* name;
  uint8_t argCount;
  const char** argNames;
  const uint8_t* argTypes;
  const uint8_t* argChecks;
};
extern CommandDefinition CommandDefinitions[kCommandSlotCount];
extern uint8_t g_KeyCodeTable[kKeyCodeTableSize];
// "" for slots without a definition.
const char* CommandName(int slot);
const char* ArgumentName(int slot, int id);

// kzt.qbn word at offset 12.
extern uint32_t g_VariableTableWord;

// kzt_list.qbn
extern char** g_ScriptFileNames;
extern uint32_t* g_ScriptFileValues;
const char* ScriptFileName(uint32_t file);

// kzv.qbn
extern uint8_t* g_DeclarationData;
extern uint32_t g_DeclarationSize;
extern uint16_t g_DeclarationCount;

int ParseErrorTexts(uint8_t* data, size_t size);        // takes ownership
int ParseCommandDefinitions(uint8_t* data, size_t size);  // takes ownership
int ParseVariableTableHeader(const uint8_t* data, size_t size);
int ParseScriptFileList(const uint8_t* data, size_t size);
int ParseVariableDeclarations(uint8_t* data, size_t size);  // takes ownership
int ParseLabelTable(const uint8_t* data, size_t size);

int LoadErrorTexts();
int LoadCommandDefinitions();
int LoadVariableTableHeader();
int LoadScriptFileList();
int LoadVariableDeclarations();
int LoadLabelTable();
int AllocScriptCodeTable(uint32_t count);
// scope -1: every global declaration; n: the declarations of script file n.
int CreateDeclaredVariables(int scope);
// Puts declared globals (scope kind 1; any scope other than -1 selects
// none) back to their initial values. A declaration of attribute 1..4 is
// taken only when the mask of its type (integer, floating point, string)
// has the attribute's bit (1, 2, 4, 8); other attributes are always taken.
// 0, or -1 after a report (900070, 100010, or from the initialisers).
int ReinitGlobalVariables(int scope, uint8_t intMask, uint8_t floatMask, uint8_t stringMask);

// Frees every table (tests load several fixtures in one process).
void FreeCompiledTables();
