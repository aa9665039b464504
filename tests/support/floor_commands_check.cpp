// The check of a floor's wired command sets (floor_commands_check.h).
#include "floor_commands_check.h"
#include <gtest/gtest.h>

// Sets are compared by address and position, then the table is rebuilt and compared handler by
// handler. A wrong count ends the check at once, since the indexing that follows relies on both
// lists being equally long.
void ExpectFloorCommands(std::initializer_list<const CommandBindingSet*> sets,
                         std::initializer_list<int> slotsOfOtherFloors) {
  ASSERT_EQ(g_CommandBindingSetCount, sets.size());
  size_t i = 0;
  for (const CommandBindingSet* set : sets) {
    ASSERT_EQ(g_CommandBindingSets[i], set) << "set " << i;
    ++i;
  }
  InitCommandTable();
  for (const CommandBindingSet* set : sets)
    for (size_t k = 0; k < set->count; ++k)
      EXPECT_EQ(CommandTable[set->bindings[k].slot], set->bindings[k].handler) << "slot " << set->bindings[k].slot;
  for (int slot : slotsOfOtherFloors) EXPECT_EQ(CommandTable[slot], CmdDefault) << "slot " << slot;
}
