// The WebP support library KZWBP.DLL, bound at start-up.
#pragma once

void BindWebpDll();
void FreeWebpDll();
