#include "app/command_table.h"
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
#include "vm/evaluator.h"
#include "vm/file_commands.h"
#include "vm/flow_control.h"
#include "vm/input_commands.h"
#include "vm/math_command.h"
#include "vm/save_commands.h"
#include "vm/small_commands.h"
#include "vm/system_function.h"
#include "vm/table_files.h"
#include "vm/thread_commands.h"
#include "vm/var_commands.h"

// The commands this engine has so far; every other slot stays CmdDefault.
const CommandBinding kCommandBindingTable[] = {
    {kNop0Slot, CmdNop}, {kNop9Slot, CmdNop}, {kNop77Slot, CmdNop}, {kNop80Slot, CmdNop}, {kNop82Slot, CmdNop},
    {kNop83Slot, CmdNop}, {kNop84Slot, CmdNop}, {kExitSlot, CmdExit}, {kErrorSwitchesSlot, CmdErrorSwitches},
    {kEvalOnly15Slot, CmdEvalOnly15}, {kFrameRateSlot, CmdFrameRate}, {kEvalOnly66Slot, CmdEvalOnly66},
    {kEvalOnly67Slot, CmdEvalOnly67}, {kEvalOnly68Slot, CmdEvalOnly68},
    // Declarations, assignment and flow control.
    {kVarDeclareIntSlot, CmdVarDeclareInt}, {kVarDeclareFloatSlot, CmdVarDeclareFloat},
    {kVarDeclareStrSlot, CmdVarDeclareStr}, {kAssignSlot, CmdAssign}, {kIfSlot, CmdIf}, {kElseSlot, CmdElse},
    {kBranchEndSlot, CmdBranchEnd}, {kIfEndSlot, CmdIfEnd}, {kBreakSlot, CmdBreak},
    {kContinueSlot, CmdContinue}, {kLoopSlot, CmdLoop}, {kLoopEndSlot, CmdLoopEnd},
    {kLoopBreakSlot, CmdLoopBreak}, {kLoopContinueSlot, CmdLoopContinue}, {kGotoSlot, CmdGoto},
    {kGosubSlot, CmdGosub}, {kReturnSlot, CmdReturn}, {kLabelExistsSlot, CmdLabelExists}, {kWaitSlot, CmdWait},
    {kFlowNopSlot, CmdFlowNop},
    // Layers.
    {kLayerCommandSlot, CmdLayerSet}, {kCgCommandSlot, CmdLayerCg}, {kLayerDeleteSlot, CmdLayerDelete},
    {kLayerInfoSlot, CmdLayerInfo}, {kLayerScreenPosSlot, CmdLayerScreenPos},
    {kImageSetLoadSlot, CmdImageSetLoad}, {kImageSetReleaseSlot, CmdImageSetRelease},
    {kImageSetInfoSlot, CmdImageSetInfo},
    // Sound.
    {kSoundSlot, CmdSound}, {kSoundReleaseSlot, CmdSoundRelease}, {kSoundInfoSlot, CmdSoundInfo},
    // Theora movies.
    {kTheoraPlaySlot, CmdTheoraPlay}, {kTheoraCloseSlot, CmdTheoraClose}, {kTheoraInfoSlot, CmdTheoraInfo},
    // Variable operations and info, math functions.
    {kMathFunctionSlot, CmdMathFunction}, {kEvalOnly101Slot, CmdEvalOnly101},
    {kVarOperationSlot, CmdVarOperation}, {kVarInfoSlot, CmdVarInfo},
    // Text files, the system functions.
    {kCsvReadStrSlot, CmdCsvReadStr}, {kCsvCountFieldsSlot, CmdCsvCountFields},
    {kTextFileReadSlot, CmdTextFileRead}, {kEvalOnly99Slot, CmdEvalOnly99},
    {kSystemFunctionSlot, CmdSystemFunction},
    // Layer saving, file copy, delete and start, file information.
    {kFileCommandSlot, CmdFile}, {kFileInfoSlot, CmdFileInfo},
    // Text style and the message text stream.
    {kTextStyleSlot, CmdTextStyle}, {kFontInfoSlot, CmdFontInfo}, {kMessageTextSlot, CmdMessageText},
    {kMessageValueSlot, CmdMessageValue}, {kMessageEndSlot, CmdMessageEnd},
    // Input.
    {kInputSettingsSlot, CmdInputSettings}, {kMouseSlot, CmdMouse},
    // Script threads.
    {kScriptFileInfoSlot, CmdScriptFileInfo}, {kThreadStartSlot, CmdThreadStart},
    {kThreadDeleteSlot, CmdThreadDelete}, {kThreadInfoSlot, CmdThreadInfo},
    // Save data.
    {kSaveWriteSlot, CmdSaveWrite}, {kSaveReadSlot, CmdSaveRead}, {kSaveBlocksFreeSlot, CmdSaveBlocksFree},
    {kEvalOnly88Slot, CmdEvalOnly88},
    // Movies in a video window, Flash movies.
    {kMoviePlaySlot, CmdMoviePlay}, {kMovieStopSlot, CmdMovieStop}, {kMovieInfoSlot, CmdMovieInfo},
    {kMovieEvalOnlySlot, CmdEvalOnly76}, {kFlashOpenSlot, CmdFlashOpen}, {kFlashCloseSlot, CmdFlashClose},
    {kFlashInfoSlot, CmdFlashInfo},
#ifdef _WIN32
    // Windows, menus and the tray icon.
    {kWindowSlot, CmdWindow}, {kWindowHideSlot, CmdWindowHide}, {kWindowInfoSlot, CmdWindowInfo},
    {kMenuSetSlot, CmdMenuSet}, {kMenuPopupSlot, CmdMenuPopup}, {kMenuDeleteSlot, CmdMenuDelete},
    {kMenuInfoSlot, CmdMenuInfo}, {kTrayIconSlot, CmdTrayIcon},
#endif
    // Engine settings.
    {kEngineSettingsSlot, CmdEngineSettings},
    // E-mote characters.
    {kEmoteCommandSlot, CmdEmote},
};


const size_t kCommandBindingCount = sizeof kCommandBindingTable / sizeof kCommandBindingTable[0];
