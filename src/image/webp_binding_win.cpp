// WebP reading is not built yet; nothing is bound, so no WebP entry is
// ever called.
#include "image/webp_binding.h"

void BindWebpDll() {}
void FreeWebpDll() {}
