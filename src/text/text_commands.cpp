/*
 * Changes a text slot's style from whichever arguments are present, and answers one font-info
 * query per call. Changes to slot 0 are also copied into the message text stream, because the
 * font-info command reads the style from there and not from TextSlots. Styles given to other slots
 * are therefore not reported by it.
 */
#include "text/text_commands.h"
#include "core/error_report.h"
#include "vm/value_ops.h"
#include "text/message_text.h"
#include "text/text_slots.h"
#include "vm/command_args.h"
#include "vm/table_files.h"
#include "vm/variables.h"

static int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The argument's extra field selects the operation that combines the current value with the
// argument.
static int64_t NewValue(int id, int64_t current, int64_t hi) {
  return ApplyValueOpClamped(Arg(id).extra, current, ArgValue(id), 0, hi);
}

// Font numbers count from 1; 0 when the number is in range, else -1 after
// the report.
static int CheckFontNumber(int slot, int id, int64_t n) {
  if (n < 1) {
    ReportScriptErrorF(101010, 1, CommandName(slot), ArgumentName(slot, id), (long long)n, 1);
    return -1;
  }
  // The highest number equals the font count: with 3 fonts, 3 passes and 4 is reported.
  if (n > GetFontCount()) {
    ReportScriptErrorF(101240, 1, CommandName(slot), ArgumentName(slot, id), (long long)n, (int)GetFontCount());
    return -1;
  }
  return 0;
}

static int ApplyStyle() {
  if (ArgPresent(0)) SetCurrentFontSlot((int32_t)ArgValue(0));
  TextSlot& t = TextSlots[g_CurrentTextSlot & 7];
  // Null for slots other than 0, so their changes leave the stream alone.
  MessageTextStreamRecord* mirror = g_CurrentTextSlot == 0 ? MessageTextStream : nullptr;
  if (ArgPresent(1)) {
    // Checked before any style field is written, so a refused number leaves the style as it was.
    if (CheckFontNumber(kTextStyleSlot, 1, ArgValue(1)) != 0) return -1;
    SetSlotFontIndex((int32_t)(ArgValue(1) - 1));
  }
  if (ArgPresent(2)) SelectSlotFontByName(ArgText(2));
  if (ArgPresent(3)) {
    t.antiAlias = (uint8_t)ArgValue(3);
    if (mirror) mirror->antiAlias = t.antiAlias;
  }
  // Colours keep a set value as given (-1 is "same as colour A"); every
  // other field is held to its range, since the drawing indexes tables with
  // them and a definition file need not check them.
  if (ArgPresent(4)) {
    t.colourA = (int32_t)NewValue(4, t.colourA, 0xFFFFFF);
    if (mirror) mirror->colourA = t.colourA;
  }
  if (ArgPresent(5)) {
    t.colourB = (int32_t)NewValue(5, t.colourB, 0xFFFFFF);
    if (mirror) mirror->colourB = t.colourB;
  }
  if (ArgPresent(6)) {
    t.gradientType = (uint8_t)Clamp(NewValue(6, t.gradientType, 8), 0, 8);
    if (mirror) mirror->gradientType = t.gradientType;
  }
  if (ArgPresent(7)) {
    t.orientation = (uint8_t)Clamp(NewValue(7, t.orientation, 8), 0, 8);
    if (mirror) mirror->orientation = t.orientation;
  }
  if (ArgPresent(8)) {
    t.blend = (uint8_t)Clamp(NewValue(8, t.blend, 1), 0, 1);
    if (mirror) mirror->blend = t.blend;
  }
  if (ArgPresent(9)) {
    t.size = (int32_t)Clamp(NewValue(9, t.size, kTextSizeMax), 0, kTextSizeMax);
    if (mirror) mirror->size = t.size;
  }
  if (ArgPresent(10)) {
    t.cellHeight = (int32_t)Clamp(NewValue(10, t.cellHeight, kTextSizeMax), 0, kTextSizeMax);
    if (mirror) mirror->cellHeight = t.cellHeight;
  }
  if (ArgPresent(11)) {
    t.bold = (int32_t)Clamp(NewValue(11, t.bold, 1), 0, 1);
    if (mirror) mirror->bold = (uint8_t)t.bold;
  }
  return 0;
}

int CmdTextStyle() {
  if (FetchCommandArgs(kTextStyleSlot) != 0) return -1;
  int result = ApplyStyle();
  // Runs after a failed ApplyStyle as well, so the slot chosen by argument 0 lasts for this
  // command only.
  SetCurrentFontSlot(0);
  return result;
}

int CmdFontInfo() {
  if (FetchCommandArgs(kFontInfoSlot) != 0) return -1;
  // Argument 18 names the variable that receives the answer; without it there is nothing to do.
  if (!ArgPresent(18)) return 0;
  uint32_t var = Arg(18).refVariable;
  int64_t element = Arg(18).refElement;
  // The same style that CreateTextStreamRecord starts with, so queries give the defaults while no
  // stream exists. Keep the two in step.
  static const MessageTextStreamRecord kNoStream = {20, 20, 0xFFFFFF, -1, 1, 0, 0, 0, 1, 0, nullptr, nullptr, 0, 0, {0, 0}};
  const MessageTextStreamRecord& s = MessageTextStream ? *MessageTextStream : kNoStream;
  // The first argument present in this order decides the query: with 1 and 8 both given, 8 wins
  // and the size is answered.
  static const int kOrder[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 1, 13};
  int query = 0;
  for (int id : kOrder)
    if (ArgPresent(id)) {
      query = id;
      break;
    }
  // Slot font indexes count from 0 and font numbers from 1, hence the added one here and the
  // subtraction below.
  int64_t n = ArgPresent(0) ? ArgValue(0) : (int64_t)GetSlotFontIndex() + 1;
  int64_t value = 0;
  switch (query) {
    case 2: value = s.antiAlias; break;
    case 3: value = s.colourA; break;
    case 4: value = s.colourB; break;
    case 5: value = s.gradientType; break;
    case 6: value = s.orientation; break;
    case 7: value = s.blend; break;
    case 8: value = s.size; break;
    case 9: value = s.cellHeight; break;
    case 10: value = s.bold; break;
    case 11: value = ArgValue(11) == 1 ? GetFontCount() : 0; break;
    // The text is rasterized just for its measurements; 14 answers the width and 15 the height.
    case 14: case 15: {
      int32_t w, h;
      RasterizeTextGdi(ArgPresent(17) ? ArgText(17) : "", s.size, s.cellHeight, s.bold, s.antiAlias, &w, &h);
      value = query == 14 ? w : h;
      break;
    }
    case 1: case 13:
      // A query value other than 1 skips the font check and stores 0.
      if (ArgValue(query) != 1) break;
      if (CheckFontNumber(kFontInfoSlot, ArgPresent(0) ? 0 : query, n) != 0) return -1;
      if (query == 1) {
        // A name is a string, so it is stored here and returns before the numeric store below.
        SetStringElement(var, element, GetFontName((int32_t)(n - 1)));
        return 0;
      }
      value = GetFontJapaneseFlag((int32_t)(n - 1));
      break;
    default: break;
  }
  SetNumberElement(var, element, value);
  return 0;
}
