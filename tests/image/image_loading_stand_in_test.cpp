// TEMPORARY, tests only: stands in for the image readers until they join
// this branch; remove it when src/image defines LoadLayerImage.
//   ""              the blank image
//   "img:W:H:R"     a W x H opaque image, pixel (x, y) = 0xFFRRyyxx
//   "fail"          error 100030 and failure
//   anything else   no such file: the blank image, no report
#include <cstdio>
#include <cstring>
#include "core/error_report.h"
#include "image/image_loading.h"
#include "image/layer_image.h"

int LoadImageFile(LayerImage* r, const char* name) {
  int w = 0, h = 0;
  unsigned red = 0;
  if (strcmp(name, "fail") == 0) {
    ReportErrorF(100030, 1, "LAYER", name);
    return -1;
  }
  if (sscanf(name, "img:%d:%d:%u", &w, &h, &red) != 3) return MakeEmptyImage(r, name);
  r->hasTransparency = 0;
  r->width = w;
  r->height = h;
  uint32_t* p = AllocPixelBuffer(r->ownedBuffer, w, h, name);
  r->ownedBuffer = r->pixels = p;
  if (!p) return -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[y * w + x] = 0xFF000000u | (red & 0xFF) << 16 | (uint32_t)(y & 0xFF) << 8 | (uint32_t)(x & 0xFF);
  r->bufferWidth = w;
  r->bufferHeight = h;
  FinishImageLoad(r);
  return 0;
}

int LoadLayerImage(LayerImage* r, const char* name) {
  if (!name[0]) return MakeEmptyImage(r, name);
  return LoadImageFile(r, name);
}
