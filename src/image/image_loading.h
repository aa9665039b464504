// Loading image files into layer records: the name is resolved through the
// file locator and the reader for the file's type fills the record's pixels.
#pragma once
#include <cstdint>

struct LayerImage;

// An empty name makes a blank image; otherwise LoadImageFile. 0 or -1 (after
// the report).
int LoadLayerImage(LayerImage* record, const char* name);
int LoadImageFile(LayerImage* record, const char* name);
// Start-up: binds the WebP support DLL when it is there.
int BindWebpDll();
