// Flow control: IF blocks, counted loops, goto, gosub and return with their
// parameters, the label test and the wait command. Jumps are written into
// the thread's program counter; blocks, loops and calls keep their frames
// in the thread record.
#pragma once
#include <cstdint>
#include "vm/vm_host.h"

struct ObjectNode;
struct ScriptThreadRecord;

int CmdIf();
int CmdElse();
int CmdBranchEnd();
int CmdIfEnd();
int CmdBreak();
int CmdContinue();
int CmdLoop();
int CmdLoopEnd();
// LOOP END as the runner's decoded form of it calls it, with its thread.
int RunLoopEnd(ScriptThreadRecord* thread, void* unused);
int CmdLoopBreak();
int CmdLoopContinue();
int CmdGoto();
int CmdGosub();
int CmdReturn();
int CmdLabelExists();
int CmdWait();
int CmdFlowNop();

// A thread whose RETURN has no call to return to ends through
// g_VmHost.endThread (the wiring binds the node deletion); while it is
// empty the thread stops running.

// Packed parameter counts of the call and return instructions' operand
// word, each clamped to the 16 values a frame holds.
struct PackedCounts {
  uint8_t ints, floats, strings;
};
PackedCounts UnpackCounts(uint16_t word);
uint16_t PackCounts(int ints, int floats, int strings);
