// The layer commands by name: "layer" writes command slot 1 with named
// arguments, each with its value operator, and defines the command in kzc
// (all 58 argument ids, text arguments as strings, no range checks) when
// the program has not defined slot 1 itself; "layerdel" (slot 3),
// "layerinfo" (slot 4) and "layerpos" (slot 61) do the same for the delete,
// info and screen-position commands.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include "tools/qxasm/asm.h"

namespace {

struct LayerArgName {
  const char* name;
  uint8_t id;
  char kind;  // 'i' number, 's' text
};

// Our own names for the argument ids; "aN" names id N as a number.
const LayerArgName kLayerArgs[] = {
    {"name", 0, 's'},        {"number", 1, 'i'},      {"visible", 2, 'i'},     {"opacity", 3, 'i'},
    {"x", 4, 'i'},           {"y", 5, 'i'},           {"z", 6, 'i'},           {"saturation", 7, 'i'},
    {"balance", 8, 'i'},     {"width", 9, 'i'},       {"height", 10, 'i'},     {"texparam", 24, 'i'},
    {"textures", 25, 'i'},   {"capture", 26, 'i'},    {"render", 27, 'i'},     {"xh", 28, 'i'},
    {"yh", 29, 'i'},         {"scalex", 30, 'i'},     {"scaley", 31, 'i'},     {"rotx", 32, 'i'},
    {"roty", 33, 'i'},       {"rotz", 34, 'i'},       {"pivotx", 35, 'i'},     {"pivoty", 36, 'i'},
    {"emotex", 37, 'i'},     {"emotey", 38, 'i'},     {"freec", 39, 'i'},      {"saturation2", 40, 'i'},
    {"balance2", 41, 'i'},   {"freebyte", 42, 'i'},   {"second", 43, 's'},     {"secondvalue", 44, 'i'},
    {"reuse", 45, 'i'},      {"file", 46, 's'},       {"share", 47, 's'},      {"bake", 48, 's'},
    {"threshold", 50, 'i'},  {"mask", 51, 's'},       {"masknumber", 52, 'i'}, {"softness", 53, 'i'},
    {"blend", 54, 'i'},      {"freea", 56, 'i'},      {"freeb", 57, 'i'},
};
constexpr int kLayerSlot = 1;
constexpr int kLayerArgCount = 58;

// Delete: the name. Info: the name, one key per query (any value makes it
// present), the child position, the output element and the two
// parameters. Screen position: the two arrays. Variables are named through
// text arguments, whose evaluation leaves the reference behind.
const LayerArgName kDeleteArgs[] = {{"name", 0, 's'}, {"number", 1, 'i'}};
const LayerArgName kInfoArgs[] = {
    {"name", 0, 's'},       {"number", 1, 'i'},      {"exists", 2, 'i'},     {"visible", 3, 'i'},
    {"opacity", 4, 'i'},    {"x", 5, 'i'},           {"y", 6, 'i'},          {"z", 7, 'i'},
    {"threshold", 9, 'i'},  {"mask", 10, 'i'},       {"softness", 11, 'i'},  {"blend", 12, 'i'},
    {"width", 13, 'i'},     {"height", 14, 'i'},     {"scalex", 15, 'i'},    {"scaley", 16, 'i'},
    {"emotex", 17, 'i'},    {"emotey", 18, 'i'},     {"freec", 19, 'i'},     {"texkind", 20, 'i'},
    {"wcolour", 21, 'i'},   {"walpha", 22, 'i'},     {"wpixel", 23, 'i'},    {"colour", 24, 'i'},
    {"bounds", 25, 'i'},    {"freea", 26, 'i'},      {"freeb", 27, 'i'},     {"search", 28, 'i'},
    {"count", 29, 'i'},     {"childname", 30, 'i'},  {"childgroup", 31, 'i'}, {"n", 32, 'i'},
    {"out", 33, 's'},       {"p1", 34, 'i'},         {"p2", 35, 'i'},
};
const LayerArgName kScreenPosArgs[] = {{"p", 0, 's'}, {"f", 1, 's'}};

struct NamedCommand {
  int slot;
  const char* name;
  const LayerArgName* args;
  size_t count;
  int idCount;
};
const NamedCommand kCommands[] = {
    {kLayerSlot, "LAYER", kLayerArgs, sizeof kLayerArgs / sizeof kLayerArgs[0], kLayerArgCount},
    {3, "LAYERDEL", kDeleteArgs, 2, 2},
    {4, "LAYERINFO", kInfoArgs, sizeof kInfoArgs / sizeof kInfoArgs[0], 36},
    {61, "LAYERPOS", kScreenPosArgs, 2, 2},
};

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

const LayerArgName* FindArg(const NamedCommand& cmd, const std::string& name, LayerArgName* scratch) {
  for (size_t k = 0; k < cmd.count; ++k)
    if (name == cmd.args[k].name) return &cmd.args[k];
  if (name.size() > 1 && name[0] == 'a' && isdigit((unsigned char)name[1])) {
    char* end = nullptr;
    long id = strtol(name.c_str() + 1, &end, 10);
    if (*end || id < 0 || id > 255) return nullptr;
    *scratch = {"", (uint8_t)id, 'i'};
    return scratch;
  }
  return nullptr;
}

void DefineCommand(KzbinProgram& p, const NamedCommand& cmd) {
  KzbinCommand& c = p.commands[cmd.slot];
  if (c.defined) return;
  c.defined = true;
  c.name = cmd.name;
  c.args.clear();
  for (int id = 0; id < cmd.idCount; ++id) c.args.push_back({"a" + std::to_string(id), 0, 0});
  for (size_t k = 0; k < cmd.count; ++k) {
    c.args[cmd.args[k].id].name = cmd.args[k].name;
    c.args[cmd.args[k].id].type = cmd.args[k].kind == 's' ? 1 : 0;
  }
}

// layer NAME OP EXPR, ...   with OP one of = += -= *= /= (operators 0..4)
bool LayerForm(AsmContext& ctx, const AsmInstructionForm& form, const std::string& operands, std::string* error) {
  const NamedCommand* cmd = &kCommands[0];
  for (const NamedCommand& c : kCommands)
    if (c.slot == form.slot) cmd = &c;
  const std::string label = form.mnemonic;
  DefineCommand(ctx.program, *cmd);
  uint32_t index = AsmEmit(ctx, (uint8_t)cmd->slot, 0);
  if (AsmTrim(operands).empty()) return true;
  for (const std::string& item : AsmSplitOperands(operands)) {
    size_t p = 0;
    while (p < item.size() && (isalnum((unsigned char)item[p]) || item[p] == '_')) ++p;
    std::string key = item.substr(0, p);
    while (p < item.size() && item[p] == ' ') ++p;
    static const char kOps[] = "=+-*/";
    uint8_t op = 0;
    if (p + 1 < item.size() && item[p] != '=' && item[p + 1] == '=') {
      const char* at = strchr(kOps, item[p]);
      if (!at || !*at) return Fail(error, label + ": bad operator in " + item);
      op = (uint8_t)(at - kOps);
      p += 2;
    } else if (p < item.size() && item[p] == '=') {
      p += 1;
    } else {
      return Fail(error, label + ": \"name OP value\" expected, got " + item);
    }
    LayerArgName scratch;
    const LayerArgName* arg = FindArg(*cmd, key, &scratch);
    if (!arg) return Fail(error, label + ": unknown argument " + key);
    if (!AsmParseOperand(ctx, index, arg->kind, arg->id, AsmTrim(item.substr(p)), error)) return false;
    AsmInstruction(ctx, index).args.back().extra = op;
  }
  return true;
}

}  // namespace

void RegisterLayerForms() {
  static const AsmInstructionForm forms[] = {{"layer", kLayerSlot, nullptr, LayerForm},
                                             {"layerdel", 3, nullptr, LayerForm},
                                             {"layerinfo", 4, nullptr, LayerForm},
                                             {"layerpos", 61, nullptr, LayerForm}};
  for (const AsmInstructionForm& f : forms) AsmRegisterForm(f);
}
