// The unattended run: while the test log is on, start-up loads the test
// switches (core/test_seams.h and the script and drawing seams) and sets
// the frame step's one seam record; in a player's run nothing is installed.
#pragma once

// Once, first thing at start-up.
void LoadUnattendedRun();
