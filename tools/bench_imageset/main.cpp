// Showing the frames of an image set (1280 x 720, colour and mask) in a
// layer, the animation path of the set commands, against the bare libjpeg
// decode of the same two parts from memory (BGRA rows and grey rows), side
// by side in one run. Prints the times per frame, the frames per second
// and the ratio as "figure" lines.
//   bench_imageset [rounds]
#ifdef _WIN32
#include <windows.h>  // before jpeglib.h
#endif
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "image/image_set.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "tools/imagesettool/image_set_writer.h"
#include "app/engine_wiring.h"

// <chrono> cannot be compiled with the Shift-JIS execution character set.
static double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static const int kWidth = 1280, kHeight = 720, kFrames = 8;

// Picture-like frames: the generated bands with grain, alpha a soft ramp.
static std::vector<uint32_t> Picture(uint32_t seed) {
  std::vector<uint32_t> p = GenerateFramePixels(kWidth, kHeight, seed);
  uint32_t s = seed * 2654435761u + 1;
  for (uint32_t& v : p) {
    s = s * 1103515245u + 12345u;
    v ^= (s >> 16) & 0x070707u;
  }
  return p;
}

static bool BareDecode(const Bytes& part, bool grey, std::vector<uint8_t>* out) {
  jpeg_decompress_struct d;
  JpegErrorManager err;
  d.err = InitJpegErrorManager(&err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, const_cast<uint8_t*>(part.data()), (unsigned long)part.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
  jpeg_start_decompress(&d);
  size_t stride = (size_t)d.output_width * d.output_components;
  out->resize(stride * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW rows[16];
    JDIMENSION n = std::min<JDIMENSION>(16, d.output_height - d.output_scanline);
    for (JDIMENSION k = 0; k < n; ++k) rows[k] = out->data() + (size_t)(d.output_scanline + k) * stride;
    jpeg_read_scanlines(&d, rows, n);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  ImageSetFile set;
  set.maskFlag = 1;
  for (int i = 0; i < kFrames; ++i) {
    std::vector<uint32_t> p = Picture((uint32_t)i);
    set.frames.push_back({EncodeFrameColour(p, kWidth, kHeight, 90), EncodeFrameMask(p, kWidth, kHeight, 90)});
  }
  Bytes file = WriteImageSet(set);
  WireEngine();
  CreateStandingNodes();
  ObjectNode* node = CreateObjectNode(g_LayerTree, "W0/anim", 0, 1);
  LayerImage* r = AttachNewLayerRecord(node);
  uint8_t* data = (uint8_t*)std::malloc(file.size());
  std::copy(file.begin(), file.end(), data);
  if (!r || AttachImageSetData(r, data, (uint32_t)file.size(), "bench.qis") != 0) {
    std::fprintf(stderr, "the set did not load\n");
    return 1;
  }
  ShowImageSetFrame(node, 0);  // the layer takes the frames' size once

  double best = 1e30, bestBare = 1e30;
  std::vector<uint8_t> colour, mask;
  for (int k = 0; k < rounds; ++k) {
    double t0 = NowMs();
    for (int i = 0; i < kFrames; ++i) ShowImageSetFrame(node, i);
    best = std::min(best, (NowMs() - t0) / kFrames);
    t0 = NowMs();
    for (int i = 0; i < kFrames; ++i)
      if (!BareDecode(set.frames[i].colour, false, &colour) || !BareDecode(set.frames[i].mask, true, &mask)) return 1;
    bestBare = std::min(bestBare, (NowMs() - t0) / kFrames);
  }
  std::printf("image set frame %dx%d with mask: %.2f ms (bare libjpeg %.2f ms)\n", kWidth, kHeight, best, bestBare);
  std::printf("figure imageset_frame_ms %.3f\n", best);
  std::printf("figure imageset_bare_ms %.3f\n", bestBare);
  std::printf("figure imageset_frames_per_second %.1f\n", 1000.0 / best);
  std::printf("figure imageset_ratio %.3f\n", best / bestBare);
  DestroyObjectTrees();
  ReleaseImageSetDecoder();
  return 0;
}
