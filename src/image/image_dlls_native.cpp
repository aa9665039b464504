// The native build has no DLLs: the code of KZPNG.DLL and KZWBP.DLL is
// linked in, and this binds the engine's entry pointers to it, as the
// program's start-up binds them to the DLLs' ordinals.
#include "image/image_dlls_native.h"
#include "image/image_dlls.h"

extern "C" {
int KZPNG_PRELOAD(const char* path, const uint8_t* data, int32_t* width, int32_t* height, uint8_t* opaque);
int KZPNG_LOAD(uint32_t* pixels, int32_t height, int32_t rowBytes);
int KZPNG_END();
int KZPNG_SAVE(FILE* file, const uint32_t* pixels, int32_t width, int32_t height, int32_t hasTransparency,
               int32_t level);
int KZWBP_Version();
int KZWBP_GetInfo(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
int KZWBP_Decode(const uint8_t* data, uint32_t* pixels, uint32_t size, int32_t width, int32_t height);
int KZWBP_Encode(const uint32_t* pixels, uint8_t* out, int32_t width, int32_t height, int32_t method,
                 int32_t quality);
}

void BindImageLibrariesNative() {
  g_KzPngPreload = KZPNG_PRELOAD;
  g_KzPngLoad = KZPNG_LOAD;
  g_KzPngEnd = KZPNG_END;
  g_KzPngSave = KZPNG_SAVE;
  g_KzWebpVersion = KZWBP_Version;
  g_KzWebpInfo = KZWBP_GetInfo;
  g_KzWebpDecode = KZWBP_Decode;
  g_KzWebpEncode = KZWBP_Encode;
  g_WebpAvailable = 1;
}
