// The program's command table is the list of the floors' sets: together
// they bind exactly the slots the engine has, each to its own handler (the
// list below is the table as one block held it before the floors kept
// their own), and no slot is named by two sets, so that the order the
// sets are handed in cannot change a binding.
#include <gtest/gtest.h>
#include <map>
#include "app/command_table.h"
#include "app/engine_wiring.h"
#ifdef _WIN32
#include "app/menu_commands_win.h"
#include "app/window_commands_win.h"
#endif
#include "image/cg_command.h"
#include "image/emote_command.h"
#include "image/file_command.h"
#include "image/image_set.h"
#include "image/layer_command.h"
#include "image/layer_info_command.h"
#include "media/flash_player.h"
#include "media/movie_player.h"
#include "media/sound_commands.h"
#include "media/theora_movie.h"
#include "text/message_text.h"
#include "text/text_commands.h"
#include "vm/declare_assign.h"
#include "vm/engine_settings_command.h"
#include "vm/file_commands.h"
#include "vm/flow_control.h"
#include "vm/host_commands.h"
#include "vm/input_commands.h"
#include "vm/math_command.h"
#include "vm/save_commands.h"
#include "vm/script_code.h"
#include "vm/small_commands.h"
#include "vm/system_function.h"
#include "vm/thread_commands.h"
#include "vm/var_commands.h"

namespace {
// Written out by hand rather than gathered from the sets, so that a row lost or given the wrong
// handler in a set shows up as a difference. Row order does not matter, since the test loads the
// list into a map. The window, menu and tray rows exist only on Windows, so the expected number of
// slots depends on the platform.
const CommandBinding kEngineCommands[] = {
    {kNop0Slot, CmdNop}, {kNop9Slot, CmdNop}, {kNop77Slot, CmdNop}, {kNop80Slot, CmdNop}, {kNop82Slot, CmdNop},
    {kNop83Slot, CmdNop}, {kNop84Slot, CmdNop}, {kExitSlot, CmdExit}, {kErrorSwitchesSlot, CmdErrorSwitches},
    {kEvalOnly15Slot, CmdEvalOnly15}, {kFrameRateSlot, CmdFrameRate}, {kEvalOnly66Slot, CmdEvalOnly66},
    {kEvalOnly67Slot, CmdEvalOnly67}, {kEvalOnly68Slot, CmdEvalOnly68},
    {kVarDeclareIntSlot, CmdVarDeclareInt}, {kVarDeclareFloatSlot, CmdVarDeclareFloat},
    {kVarDeclareStrSlot, CmdVarDeclareStr}, {kAssignSlot, CmdAssign}, {kIfSlot, CmdIf}, {kElseSlot, CmdElse},
    {kBranchEndSlot, CmdBranchEnd}, {kIfEndSlot, CmdIfEnd}, {kBreakSlot, CmdBreak},
    {kContinueSlot, CmdContinue}, {kLoopSlot, CmdLoop}, {kLoopEndSlot, CmdLoopEnd},
    {kLoopBreakSlot, CmdLoopBreak}, {kLoopContinueSlot, CmdLoopContinue}, {kGotoSlot, CmdGoto},
    {kGosubSlot, CmdGosub}, {kReturnSlot, CmdReturn}, {kLabelExistsSlot, CmdLabelExists}, {kWaitSlot, CmdWait},
    {kFlowNopSlot, CmdFlowNop},
    {kLayerCommandSlot, CmdLayerSet}, {kCgCommandSlot, CmdLayerCg}, {kLayerDeleteSlot, CmdLayerDelete},
    {kLayerInfoSlot, CmdLayerInfo}, {kLayerScreenPosSlot, CmdLayerScreenPos},
    {kImageSetLoadSlot, CmdImageSetLoad}, {kImageSetReleaseSlot, CmdImageSetRelease},
    {kImageSetInfoSlot, CmdImageSetInfo},
    {kSoundSlot, CmdSound}, {kSoundReleaseSlot, CmdSoundRelease}, {kSoundInfoSlot, CmdSoundInfo},
    {kTheoraPlaySlot, CmdTheoraPlay}, {kTheoraCloseSlot, CmdTheoraClose}, {kTheoraInfoSlot, CmdTheoraInfo},
    {kMathFunctionSlot, CmdMathFunction}, {kEvalOnly101Slot, CmdEvalOnly101},
    {kVarOperationSlot, CmdVarOperation}, {kVarInfoSlot, CmdVarInfo},
    {kCsvReadStrSlot, CmdCsvReadStr}, {kCsvCountFieldsSlot, CmdCsvCountFields},
    {kTextFileReadSlot, CmdTextFileRead}, {kEvalOnly99Slot, CmdEvalOnly99},
    {kSystemFunctionSlot, CmdSystemFunction},
    {kFileCommandSlot, CmdFile}, {kFileInfoSlot, CmdFileInfo},
    {kTextStyleSlot, CmdTextStyle}, {kFontInfoSlot, CmdFontInfo}, {kMessageTextSlot, CmdMessageText},
    {kMessageValueSlot, CmdMessageValue}, {kMessageEndSlot, CmdMessageEnd},
    {kInputSettingsSlot, CmdInputSettings}, {kMouseSlot, CmdMouse},
    {kScriptFileInfoSlot, CmdScriptFileInfo}, {kThreadStartSlot, CmdThreadStart},
    {kThreadDeleteSlot, CmdThreadDelete}, {kThreadInfoSlot, CmdThreadInfo},
    {kSaveWriteSlot, CmdSaveWrite}, {kSaveReadSlot, CmdSaveRead}, {kSaveBlocksFreeSlot, CmdSaveBlocksFree},
    {kEvalOnly88Slot, CmdEvalOnly88},
    {kMoviePlaySlot, CmdMoviePlay}, {kMovieStopSlot, CmdMovieStop}, {kMovieInfoSlot, CmdMovieInfo},
    {kMovieEvalOnlySlot, CmdEvalOnly76}, {kFlashOpenSlot, CmdFlashOpen}, {kFlashCloseSlot, CmdFlashClose},
    {kFlashInfoSlot, CmdFlashInfo},
#ifdef _WIN32
    {kWindowSlot, CmdWindow}, {kWindowHideSlot, CmdWindowHide}, {kWindowInfoSlot, CmdWindowInfo},
    {kMenuSetSlot, CmdMenuSet}, {kMenuPopupSlot, CmdMenuPopup}, {kMenuDeleteSlot, CmdMenuDelete},
    {kMenuInfoSlot, CmdMenuInfo}, {kTrayIconSlot, CmdTrayIcon},
#endif
    {kEngineSettingsSlot, CmdEngineSettings},
    {kEmoteCommandSlot, CmdEmote},
};

// Checks the bindings twice: first the sets as plain data against the expected list, then the
// global CommandTable after the real initialisation. The second half overwrites CommandTable and
// leaves it initialised when the test ends.
TEST(CommandTable, TheFloorsSetsBindEverySlotAsTheOneTableDid) {
  std::map<int, CommandHandler> want;
  // emplace reports false when the slot is already present, so a slot listed twice in the expected
  // list stops the test before anything is compared with it.
  for (const CommandBinding& b : kEngineCommands) ASSERT_TRUE(want.emplace(b.slot, b.handler).second) << b.slot;

  std::map<int, CommandHandler> bound;
  for (size_t s = 0; s < kCommandBindingSetCount; ++s)
    for (size_t k = 0; k < kCommandBindingSets[s]->count; ++k) {
      const CommandBinding& b = kCommandBindingSets[s]->bindings[k];
      // EXPECT lets the loop go on, so one run reports every clash. On a clash the map keeps the
      // handler that came first.
      EXPECT_TRUE(bound.emplace(b.slot, b.handler).second) << "slot " << b.slot << " is named by two sets";
    }
  // Needed beside the loop below, which looks up only expected slots: a set that binds one extra
  // slot would pass every lookup there and is caught only by the size.
  EXPECT_EQ(bound.size(), want.size());
  for (const auto& [slot, handler] : want) {
    auto it = bound.find(slot);
    // This has to be an ASSERT, because the next line reads through the iterator, which is not
    // allowed at end().
    ASSERT_NE(it, bound.end()) << "slot " << slot << " is unbound";
    EXPECT_EQ(it->second, handler) << "slot " << slot;
  }

  // The wired script machine's table: those bindings, the host's commands
  // over them, CmdDefault elsewhere.
  WireEngine();
  // Records what BindHostCommands binds on its own, so the host's commands need no list here.
  CommandHandler hostOnly[kCommandSlotCount];
  // With every slot at CmdDefault beforehand, any slot holding something else after the call was
  // bound by the host.
  for (auto& h : CommandTable) h = CmdDefault;
  BindHostCommands();
  for (int slot = 0; slot < kCommandSlotCount; ++slot) hostOnly[slot] = CommandTable[slot];
  // Wipes the host bindings from the trial above; otherwise the comparison could pass on leftovers
  // that InitCommandTable had not set.
  for (auto& h : CommandTable) h = CmdDefault;
  InitCommandTable();
  for (int slot = 0; slot < kCommandSlotCount; ++slot) {
    // The host's handler comes first, then the expected list, then CmdDefault. A slot found in
    // both the host's bindings and the list must therefore hold the host's handler. The count test
    // comes before want[slot] because indexing a map with a missing key would insert a null
    // handler.
    CommandHandler expect = hostOnly[slot] != CmdDefault ? hostOnly[slot]
                            : want.count(slot)           ? want[slot]
                                                         : CmdDefault;
    // Runs over the whole table, so a slot that nobody names is checked too and must still hold
    // CmdDefault.
    EXPECT_EQ(CommandTable[slot], expect) << "slot " << slot;
  }
}
}  // namespace
