// The layer commands by name: "layer" writes command slot 1, "cg" slot 2,
// "layerdel" slot 3, "layerinfo" slot 4, "layerpos" slot 61 and "emote" slot 12 with named
// arguments, each with its value operator, and defines the command in kzc
// (every argument id, text arguments as strings, the CG command's p and q as
// raw expressions, no range checks) when the program has not defined the
// slot itself.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include "tools/qxasm/asm.h"

namespace {

struct LayerArgName {
  const char* name;
  uint8_t id;
  char kind;  // 'i' number, 's' text, 'r' number kept as a raw expression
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

const LayerArgName kCgArgs[] = {
    {"layer", 0, 's'},       {"layer1", 1, 's'},      {"layer2", 2, 's'},      {"layer3", 3, 's'},
    {"number", 4, 'i'},      {"number1", 5, 'i'},     {"number2", 6, 'i'},     {"number3", 7, 'i'},
    {"p", 9, 'r'},           {"q", 10, 'r'},          {"text", 11, 's'},       {"x0", 12, 'i'},
    {"y0", 13, 'i'},         {"x1", 14, 'i'},         {"y1", 15, 'i'},         {"width", 16, 'i'},
    {"height", 17, 'i'},     {"x0h", 18, 'i'},        {"y0h", 19, 'i'},        {"x1h", 20, 'i'},
    {"y1h", 21, 'i'},        {"widthh", 22, 'i'},     {"heighth", 23, 'i'},    {"resize", 24, 'i'},
    {"resize2", 25, 'i'},    {"resize3", 26, 'i'},    {"resize4", 27, 'i'},    {"resize5", 28, 'i'},
    {"rotate", 29, 'i'},     {"rotatesmooth", 30, 'i'}, {"saturation", 31, 'i'}, {"balance", 32, 'i'},
    {"sepia", 33, 'i'},      {"over", 34, 'i'},       {"overboth", 35, 'i'},   {"crossfade", 36, 'i'},
    {"noop", 37, 'i'},       {"differ", 38, 'i'},     {"same", 39, 'i'},       {"trim", 40, 'i'},
    {"margins", 41, 'i'},    {"brightness", 42, 'i'}, {"threshold", 43, 'i'},  {"flip", 44, 'i'},
    {"mirror", 45, 'i'},     {"mosaic", 46, 'i'},     {"blur", 47, 'i'},       {"hblur", 48, 'i'},
    {"vblur", 49, 'i'},      {"boxblur", 50, 'i'},    {"softshadow", 51, 'i'}, {"boxshadow", 52, 'i'},
    {"scatter", 53, 'i'},    {"hwave", 54, 'i'},      {"vwave", 55, 'i'},      {"wave", 56, 'i'},
    {"negative", 57, 'i'},   {"fill", 58, 'i'},       {"setalpha", 59, 'i'},   {"fillalpha", 60, 'i'},
    {"ramp", 61, 'i'},       {"swirl", 62, 'i'},      {"font", 63, 'i'},       {"drawtext", 64, 'i'},
    {"copyprops", 65, 'i'},  {"copy", 66, 'i'},       {"swap", 67, 'i'},       {"swap2", 68, 'i'},
    {"upload", 69, 'i'},     {"capture", 70, 'i'},
};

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
// The E-mote command: the layer, three values, the five values, a plain
// request, a text with its mode, and named values (two arrays, a count and
// a time).
const LayerArgName kEmoteArgs[] = {
    {"name", 0, 's'},   {"number", 1, 'i'},  {"value1", 2, 'i'}, {"value2", 3, 'i'},  {"value3", 4, 'i'},
    {"five", 5, 'i'},   {"f1", 6, 'i'},      {"f2", 7, 'i'},     {"f3", 8, 'i'},      {"f4", 9, 'i'},
    {"f5", 10, 'i'},    {"request", 11, 'i'}, {"text", 12, 's'}, {"mode", 13, 'i'},   {"time", 14, 'i'},
    {"names", 15, 's'}, {"values", 16, 's'}, {"count", 17, 'i'},
};

struct NamedCommand {
  const char* form;  // the form's keyword, used in messages
  int slot;
  const char* name;  // the command's name when the form defines it
  int argCount;
  const LayerArgName* args;
  size_t count;
};
#define QX_ARGS(table) table, sizeof table / sizeof table[0]
const NamedCommand kNamedCommands[] = {
    {"layer", 1, "LAYER", 58, QX_ARGS(kLayerArgs)},
    {"cg", 2, "CG", 71, QX_ARGS(kCgArgs)},
    {"layerdel", 3, "LAYERDEL", 2, QX_ARGS(kDeleteArgs)},
    {"layerinfo", 4, "LAYERINFO", 36, QX_ARGS(kInfoArgs)},
    {"layerpos", 61, "LAYERPOS", 2, QX_ARGS(kScreenPosArgs)},
    {"emote", 12, "EMOTE", 18, QX_ARGS(kEmoteArgs)},
};
#undef QX_ARGS

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

const LayerArgName* FindArg(const NamedCommand& cmd, const std::string& name, LayerArgName* scratch) {
  for (size_t i = 0; i < cmd.count; ++i)
    if (name == cmd.args[i].name) return &cmd.args[i];
  if (name.size() > 1 && name[0] == 'a' && isdigit((unsigned char)name[1])) {
    char* end = nullptr;
    long id = strtol(name.c_str() + 1, &end, 10);
    if (*end || id < 0 || id > 255) return nullptr;
    *scratch = {"", (uint8_t)id, 'i'};
    return scratch;
  }
  return nullptr;
}

void DefineNamedCommand(const NamedCommand& cmd, KzbinProgram& p) {
  KzbinCommand& c = p.commands[cmd.slot];
  if (c.defined) return;
  c.defined = true;
  c.name = cmd.name;
  c.args.clear();
  for (int id = 0; id < cmd.argCount; ++id) c.args.push_back({"a" + std::to_string(id), 0, 0});
  for (size_t i = 0; i < cmd.count; ++i) {
    const LayerArgName& a = cmd.args[i];
    c.args[a.id].name = a.name;
    c.args[a.id].type = a.kind == 's' ? 1 : (a.kind == 'r' ? 2 : 0);
  }
}

// FORM NAME OP EXPR, ...   with OP one of = += -= *= /= (operators 0..4)
bool NamedForm(const NamedCommand& cmd, AsmContext& ctx, const std::string& operands, std::string* error) {
  const std::string form = cmd.form;
  DefineNamedCommand(cmd, ctx.program);
  uint32_t index = AsmEmit(ctx, cmd.slot, 0);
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
      if (!at || !*at) return Fail(error, form + ": bad operator in " + item);
      op = (uint8_t)(at - kOps);
      p += 2;
    } else if (p < item.size() && item[p] == '=') {
      p += 1;
    } else {
      return Fail(error, form + ": \"name OP value\" expected, got " + item);
    }
    LayerArgName scratch;
    const LayerArgName* arg = FindArg(cmd, key, &scratch);
    if (!arg) return Fail(error, form + ": unknown argument " + key);
    // A raw expression is stored as a number expression; the command
    // definition tells the machine to keep it for the command to evaluate.
    char kind = arg->kind == 'r' ? 'i' : arg->kind;
    if (!AsmParseOperand(ctx, index, kind, arg->id, AsmTrim(item.substr(p)), error)) return false;
    AsmInstruction(ctx, index).args.back().extra = op;
  }
  return true;
}

bool NamedCommandForm(AsmContext& ctx, const AsmInstructionForm& form, const std::string& operands,
                      std::string* error) {
  for (const NamedCommand& cmd : kNamedCommands)
    if (cmd.slot == form.slot) return NamedForm(cmd, ctx, operands, error);
  return Fail(error, std::string(form.mnemonic) + ": no such command");
}

}  // namespace

void RegisterLayerForms() {
  static AsmInstructionForm forms[sizeof kNamedCommands / sizeof kNamedCommands[0]];
  for (size_t i = 0; i < sizeof forms / sizeof forms[0]; ++i) {
    forms[i] = {kNamedCommands[i].form, kNamedCommands[i].slot, nullptr, NamedCommandForm};
    AsmRegisterForm(forms[i]);
  }
}
