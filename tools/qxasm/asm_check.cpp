// Reading an assembled program back through the engine's own loaders, from
// memory: the check behind "qxasm --check" and the assembler's tests.
#include <cstdlib>
#include <cstring>
#include <map>
#include "core/error_report.h"
#include "tools/qxasm/asm.h"
#include "vm/engine_config.h"
#include "vm/evaluator.h"
#include "vm/script_code.h"
#include "vm/small_commands.h"
#include "vm/table_files.h"
#include "vm/variables.h"

namespace {
// The files being served, by name; shared by the whole process, so one program is loaded at a
// time.
std::map<std::string, std::vector<uint8_t>>& Served() {
  static std::map<std::string, std::vector<uint8_t>> files;
  return files;
}

// Gives the caller its own malloc copy. At least one byte is requested, so a null result for an
// empty file can't be mistaken for a lack of memory.
int ServedReader(const char* name, uint8_t** data, uint32_t* size) {
  auto it = Served().find(name);
  if (it == Served().end()) {
    ReportErrorF(104060, 1, name);
    return -1;
  }
  *size = (uint32_t)it->second.size();
  *data = (uint8_t*)malloc(*size ? *size : 1);
  if (!*data) return -1;
  if (*size) memcpy(*data, it->second.data(), *size);
  return 0;
}
}  // namespace

EngineConfig g_AsmLoadedConfig;
bool g_AsmConfigLoaded = false;

// Replaces whatever an earlier call served and loaded. The reader stays installed after the
// return.
int LoadKzbinTables(const KzbinFiles& files) {
  Served().clear();
  for (const auto& f : files) Served()[f.first] = f.second;
  g_CompiledFileReader = ServedReader;
  FreeCompiledTables();
  g_AsmConfigLoaded = false;
  // The configuration is optional: without it, or when it doesn't parse, g_AsmConfigLoaded stays
  // false and loading goes on.
  auto cfg = Served().find(kKzcfgName);
  if (cfg != Served().end())
    g_AsmConfigLoaded = ParseEngineConfig(cfg->second.data(), cfg->second.size(), &g_AsmLoadedConfig) == 0;
  InitExprOpcodeTable(1);
  InitEvalTables();
  InitAssignOpTables();
  InitCommandSwitchTable();
  InitCommandTable();  // with the sets the program or test handed over
  // Loaders run from left to right, and the first nonzero result skips the rest.
  if (LoadErrorTexts() || LoadCommandDefinitions() || LoadVariableTableHeader() || LoadScriptFileList() ||
      LoadVariableDeclarations() || CreateDeclaredVariables(-1) || LoadLabelTable())
    return 1;
  return 0;
}
