// Native build only: binds the image entry pointers to the linked-in code of
// KZPNG.DLL and KZWBP.DLL (what start-up does with the DLLs on Windows).
#pragma once

void BindImageLibrariesNative();
