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
    {0, CmdNop},          {9, CmdNop},           {77, CmdNop},          {80, CmdNop},
    {82, CmdNop},         {83, CmdNop},          {84, CmdNop},          {13, CmdExit},
    {14, CmdErrorSwitches}, {15, CmdEvalOnly15}, {28, CmdFrameRate},    {66, CmdEvalOnly66},
    {67, CmdEvalOnly67},  {68, CmdEvalOnly68},
    // Declarations, assignment and flow control.
    {50, CmdVarDeclareInt}, {25, CmdVarDeclareFloat}, {92, CmdVarDeclareStr}, {53, CmdAssign},
    {44, CmdIf},          {11, CmdElse},         {45, CmdBranchEnd},    {48, CmdIfEnd},
    {46, CmdBreak},       {47, CmdContinue},     {55, CmdLoop},         {58, CmdLoopEnd},
    {56, CmdLoopBreak},   {57, CmdLoopContinue}, {42, CmdGoto},         {43, CmdGosub},
    {79, CmdReturn},      {52, CmdLabelExists},  {104, CmdWait},        {51, CmdFlowNop},
    // Layers.
    {kLayerCommandSlot, CmdLayerSet}, {kCgCommandSlot, CmdLayerCg}, {kLayerDeleteSlot, CmdLayerDelete},
    {kLayerInfoSlot, CmdLayerInfo}, {kLayerScreenPosSlot, CmdLayerScreenPos},
    {kImageSetLoadSlot, CmdImageSetLoad}, {kImageSetReleaseSlot, CmdImageSetRelease},
    {kImageSetInfoSlot, CmdImageSetInfo},
    // Sound.
    {89, CmdSound},       {90, CmdSoundRelease}, {91, CmdSoundInfo},
    // Theora movies.
    {kTheoraPlaySlot, CmdTheoraPlay}, {kTheoraCloseSlot, CmdTheoraClose}, {kTheoraInfoSlot, CmdTheoraInfo},
    // Variable operations and info, math functions.
    {60, CmdMathFunction}, {101, CmdEvalOnly101}, {102, CmdVarOperation}, {103, CmdVarInfo},
    // Text files, the system functions.
    {7, CmdCsvReadStr},   {8, CmdCsvCountFields}, {98, CmdTextFileRead}, {99, CmdEvalOnly99},
    {116, CmdSystemFunction},
    // Layer saving, file copy, delete and start, file information.
    {kFileCommandSlot, CmdFile}, {kFileInfoSlot, CmdFileInfo},
    // Text style and the message text stream.
    {26, CmdTextStyle},   {27, CmdFontInfo},     {108, CmdMessageText}, {112, CmdMessageValue},
    {81, CmdMessageEnd},
    // Input.
    {49, CmdInputSettings}, {69, CmdMouse},
    // Script threads.
    {94, CmdScriptFileInfo}, {95, CmdThreadStart}, {96, CmdThreadDelete}, {97, CmdThreadInfo},
    // Save data.
    {86, CmdSaveWrite},   {54, CmdSaveRead},     {87, CmdSaveBlocksFree}, {88, CmdEvalOnly88},
    // Movies in a video window, Flash movies.
    {kMoviePlaySlot, CmdMoviePlay}, {kMovieStopSlot, CmdMovieStop}, {kMovieInfoSlot, CmdMovieInfo},
    {kMovieEvalOnlySlot, CmdEvalOnly76},
    {kFlashOpenSlot, CmdFlashOpen}, {kFlashCloseSlot, CmdFlashClose}, {kFlashInfoSlot, CmdFlashInfo},
#ifdef _WIN32
    // Windows, menus and the tray icon.
    {105, CmdWindow},     {106, CmdWindowHide},  {107, CmdWindowInfo},
    {62, CmdMenuSet},     {63, CmdMenuPopup},    {64, CmdMenuDelete},    {65, CmdMenuInfo},
    {100, CmdTrayIcon},
#endif
    // Engine settings.
    {kEngineSettingsSlot, CmdEngineSettings},
    // E-mote characters.
    {kEmoteCommandSlot, CmdEmote},
};


const size_t kCommandBindingCount = sizeof kCommandBindingTable / sizeof kCommandBindingTable[0];
