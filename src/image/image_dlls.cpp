// Entry points of the image support libraries; null until bound.
#include "image/image_dlls.h"

KzPngPreloadFn g_KzPngPreload = nullptr;
KzPngLoadFn g_KzPngLoad = nullptr;
KzPngEndFn g_KzPngEnd = nullptr;
KzPngSaveFn g_KzPngSave = nullptr;

KzWebpVersionFn g_KzWebpVersion = nullptr;
KzWebpInfoFn g_KzWebpInfo = nullptr;
KzWebpDecodeFn g_KzWebpDecode = nullptr;
KzWebpEncodeFn g_KzWebpEncode = nullptr;
uint8_t g_WebpAvailable = 0;
