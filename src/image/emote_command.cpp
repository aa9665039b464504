// CmdEmote: the layer by ids 0 and 1, then the requests in a fixed order:
// a text (12 with its mode 13), a plain request (11), three values (2-4),
// five values or their reset (5 with 6-10), and named values with a time
// (15, 16, 17, 14).
#include "image/emote_command.h"

#include <cstdlib>
#include <cstring>

#include "core/object_path.h"
#include "gpu/emote_keep.h"
#include "gpu/emote_players.h"
#include "image/layer_paths.h"
#include "media/emote_library.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "vm/command_args.h"
#include "vm/variables.h"

namespace {

enum EmoteArg : int {
  kArgName = 0, kArgNumber = 1, kArgValue214 = 2, kArgValue218 = 3, kArgValue216 = 4, kArgFive = 5,
  kArgFiveFirst = 6, kArgRequest = 11, kArgText = 12, kArgTextMode = 13, kArgTime = 14, kArgNames = 15,
  kArgValues = 16, kArgPairCount = 17,
};

struct EmotePair {
  const char* name;
  float value;
};
EmotePair g_pairs[kEmotePairMax + 1];

char g_emotePath[kObjectPathMax + 1];
char g_emoteName[kObjectPathMax + 1];

// The variable an argument names (its evaluation leaves the reference), or
// null for a literal or an unknown number.
const VariableRecord* ReferencedArray(int id, uint32_t* number) {
  if (!ArgPresent(id)) return nullptr;
  const ArgumentSlot& a = Arg(id);
  if (a.refElement < 0) return nullptr;
  *number = a.refVariable;
  return FindVariable(a.refVariable);
}

// Each call that shapes the character is also kept with the layer, so that
// a device reset can make the character again as the script left it.
void PassText(LayerImage* r, uint32_t player) {
  const char* text = ArgText(kArgText);
  char* utf8 = ConvertSjisToUtf8(text, (int)std::strlen(text));
  if (!utf8) return;
  if (ArgValue(kArgTextMode) == 1) {
    if (auto fn = BoundEmoteEntry<EmotePlayerTextFlagFn>(245)) fn(player, utf8, 1);
    NoteEmoteCall(r, 245, utf8, nullptr, 1);
  } else {
    if (auto fn = BoundEmoteEntry<EmotePlayerTextFn>(247)) fn(player, utf8);
    NoteEmoteCall(r, 247, utf8, nullptr, 0);
  }
  std::free(utf8);
}

void PassFive(LayerImage* r, uint32_t player) {
  if (ArgValue(kArgFive) == 0) {
    if (auto fn = BoundEmoteEntry<EmotePlayerFn>(236)) fn(player);
    NoteEmoteCall(r, 236, nullptr, nullptr, 0);
    return;
  }
  float v[5] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 5; ++i)
    if (ArgPresent(kArgFiveFirst + i)) v[i] = (float)ArgValue(kArgFiveFirst + i);
  if (auto fn = BoundEmoteEntry<EmotePlayerFiveFn>(235)) fn(player, v[0], v[1], v[2], v[3], v[4]);
  NoteEmoteCall(r, 235, nullptr, v, 0);
}

// The names go to the library as they stand in the variable.
void PassPairs(LayerImage* r, uint32_t player) {
  uint32_t namesVar = 0, valuesVar = 0;
  const VariableRecord* names = ReferencedArray(kArgNames, &namesVar);
  const VariableRecord* values = ReferencedArray(kArgValues, &valuesVar);
  if (!names || !values || names->type != kVarString) return;
  int64_t n = ArgPresent(kArgPairCount) ? ArgValue(kArgPairCount) : 0;
  if (n > names->elementCount) n = names->elementCount;
  if (n > values->elementCount) n = values->elementCount;
  if (n > kEmotePairMax) n = kEmotePairMax;
  if (n < 0) n = 0;
  float frames = (float)((ArgPresent(kArgTime) ? (double)ArgValue(kArgTime) : 0.0) * 0.06);
  std::memset(g_pairs, 0, sizeof g_pairs);
  for (int64_t i = 0; i < n; ++i) {
    const char* name = GetStringElement(namesVar, i);
    g_pairs[i] = {name ? name : "", (float)GetDoubleElement(valuesVar, i)};
  }
  auto fn = BoundEmoteEntry<EmotePlayerNamedFn>(233);
  for (int64_t i = 0; i < n && fn; ++i) {
    fn(player, g_pairs[i].name, g_pairs[i].value, frames, 0);
    const float kept[2] = {g_pairs[i].value, frames};
    if (player != 0) NoteEmoteCall(r, 233, g_pairs[i].name, kept, 0);
  }
}

}  // namespace

int CmdEmote() {
  if (FetchCommandArgs(kEmoteCommandSlot) != 0) return -1;
  const char* name = ArgPresent(kArgName) ? ArgText(kArgName) : "";
  if (ArgPresent(kArgNumber)) name = ComposeNumberedName(g_emoteName, sizeof g_emoteName, name, ArgValue(kArgNumber));
  int mode = ResolveLayerPath(kEmoteCommandSlot, g_emotePath, name);
  if (mode < 0) return -1;
  LayerImage* r = LayerOf(FindObjectByPath(g_LayerTree, g_emotePath, mode));
  if (!r) return 0;
  uint32_t player = r->emotePlayer;
  if (player != 0) {
    if (ArgPresent(kArgText) && ArgPresent(kArgTextMode)) PassText(r, player);
    if (ArgPresent(kArgRequest) && ArgValue(kArgRequest) == 1) {
      if (auto fn = BoundEmoteEntry<EmotePlayerFn>(253)) fn(player);
      NoteEmoteCall(r, 253, nullptr, nullptr, 0);
    }
    static const int kValueOrdinals[3][2] = {{kArgValue214, 214}, {kArgValue218, 218}, {kArgValue216, 216}};
    for (const auto& v : kValueOrdinals)
      if (ArgPresent(v[0])) {
        const float value = (float)(ArgValue(v[0]) / 10000.0);
        if (auto fn = BoundEmoteEntry<EmotePlayerFloatFn>(v[1])) fn(player, value);
        NoteEmoteCall(r, v[1], nullptr, &value, 0);
      }
    if (ArgPresent(kArgFive)) PassFive(r, player);
  }
  // The named values are passed whatever the player, as the library takes
  // them: a layer without a player passes handle 0.
  if (ArgPresent(kArgNames) && ArgPresent(kArgValues)) PassPairs(r, player);
  return 0;
}
