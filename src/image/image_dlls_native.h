// Native build only: binds the image entry pointers to the linked-in code of
// KZPNG.DLL and KZWBP.DLL (what start-up does with the DLLs on Windows).
#pragma once
#include <cstdint>

void BindImageLibrariesNative();
// How many decodes the linked-in PNG code answered from a picture of one
// pixel value it remembered, since the start.
extern "C" uint64_t KzPngRepeatedDecodes();
