// The layer command by name: "layer" writes command slot 1 with named
// arguments, each with its value operator, and defines the command in kzc
// (all 58 argument ids, text arguments as strings, no range checks) when
// the program has not defined slot 1 itself.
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

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

const LayerArgName* FindArg(const std::string& name, LayerArgName* scratch) {
  for (const LayerArgName& a : kLayerArgs)
    if (name == a.name) return &a;
  if (name.size() > 1 && name[0] == 'a' && isdigit((unsigned char)name[1])) {
    char* end = nullptr;
    long id = strtol(name.c_str() + 1, &end, 10);
    if (*end || id < 0 || id > 255) return nullptr;
    *scratch = {"", (uint8_t)id, 'i'};
    return scratch;
  }
  return nullptr;
}

void DefineLayerCommand(KzbinProgram& p) {
  KzbinCommand& c = p.commands[kLayerSlot];
  if (c.defined) return;
  c.defined = true;
  c.name = "LAYER";
  c.args.clear();
  for (int id = 0; id < kLayerArgCount; ++id) c.args.push_back({"a" + std::to_string(id), 0, 0});
  for (const LayerArgName& a : kLayerArgs) {
    c.args[a.id].name = a.name;
    c.args[a.id].type = a.kind == 's' ? 1 : 0;
  }
}

// layer NAME OP EXPR, ...   with OP one of = += -= *= /= (operators 0..4)
bool LayerForm(AsmContext& ctx, const AsmInstructionForm&, const std::string& operands, std::string* error) {
  DefineLayerCommand(ctx.program);
  uint32_t index = AsmEmit(ctx, kLayerSlot, 0);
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
      if (!at || !*at) return Fail(error, "layer: bad operator in " + item);
      op = (uint8_t)(at - kOps);
      p += 2;
    } else if (p < item.size() && item[p] == '=') {
      p += 1;
    } else {
      return Fail(error, "layer: \"name OP value\" expected, got " + item);
    }
    LayerArgName scratch;
    const LayerArgName* arg = FindArg(key, &scratch);
    if (!arg) return Fail(error, "layer: unknown argument " + key);
    if (!AsmParseOperand(ctx, index, arg->kind, arg->id, AsmTrim(item.substr(p)), error)) return false;
    AsmInstruction(ctx, index).args.back().extra = op;
  }
  return true;
}

}  // namespace

void RegisterLayerForms() {
  static const AsmInstructionForm forms[] = {{"layer", kLayerSlot, nullptr, LayerForm}};
  for (const AsmInstructionForm& f : forms) AsmRegisterForm(f);
}
