/*
 * Lists which handler runs for each slot of the script machine's own commands and exports the list
 * as one set, a pointer with a count. It holds only constant data and does no binding itself; the
 * code that fills the command table reads it through kVmCommandBindings.
 */
#include "vm/vm_command_bindings.h"
#include "vm/declare_assign.h"
#include "vm/engine_settings_command.h"
#include "vm/file_commands.h"
#include "vm/flow_control.h"
#include "vm/input_commands.h"
#include "vm/math_command.h"
#include "vm/save_commands.h"
#include "vm/small_commands.h"
#include "vm/system_function.h"
#include "vm/thread_commands.h"
#include "vm/var_commands.h"

namespace {
// A handler may serve several slots, as CmdNop does, but a slot may appear only once, here and
// across the other floors' sets; otherwise the binding would depend on the order in which the sets
// are applied. The order of rows has no meaning. A row added, removed or changed here needs the
// same change in the expected list of tests/app/command_table_test.cpp, which compares both slots
// and handlers.
const CommandBinding kBindings[] = {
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
    // Variable operations and info, math functions.
    {kMathFunctionSlot, CmdMathFunction}, {kEvalOnly101Slot, CmdEvalOnly101},
    {kVarOperationSlot, CmdVarOperation}, {kVarInfoSlot, CmdVarInfo},
    // Text files, the system functions.
    {kCsvReadStrSlot, CmdCsvReadStr}, {kCsvCountFieldsSlot, CmdCsvCountFields},
    {kTextFileReadSlot, CmdTextFileRead}, {kEvalOnly99Slot, CmdEvalOnly99},
    {kSystemFunctionSlot, CmdSystemFunction},
    // Input.
    {kInputSettingsSlot, CmdInputSettings}, {kMouseSlot, CmdMouse},
    // Script threads.
    {kScriptFileInfoSlot, CmdScriptFileInfo}, {kThreadStartSlot, CmdThreadStart},
    {kThreadDeleteSlot, CmdThreadDelete}, {kThreadInfoSlot, CmdThreadInfo},
    // Save data.
    {kSaveWriteSlot, CmdSaveWrite}, {kSaveReadSlot, CmdSaveRead}, {kSaveBlocksFreeSlot, CmdSaveBlocksFree},
    {kEvalOnly88Slot, CmdEvalOnly88},
    // Engine settings.
    {kEngineSettingsSlot, CmdEngineSettings},
};
}  // namespace

// The count is computed from the array, so new rows are included without further edits. The
// header's extern declaration is what makes this const object visible to other source files.
const CommandBindingSet kVmCommandBindings = {kBindings, sizeof kBindings / sizeof kBindings[0]};
