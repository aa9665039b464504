// Binds the engine's compression entry points to zlib and Snappy linked into
// the tool or test itself (the program loads its DLLs instead).
#pragma once

void BindDirectCompression();
