/*
 * Drives test drawing from environment variables and reports the results to the test log; without
 * an active log it does nothing. LoadDrawingSeams has to run first: it fills g_seams and forgets
 * the layers of an earlier load. RunDrawingSeams then takes the frame number, measures and logs,
 * and creates, repaints or moves its own layers under W0. Those layers go through the ordinary
 * dirty marks, so the compositor treats them like other layers.
 */
#include "scene/drawing_seams.h"
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "core/sjis.h"
#include "core/frame_pacing.h"
#include "core/test_log.h"
#include "files/hashes.h"
#include "scene/layer_image.h"
#include "scene/dirty_regions.h"
#include "scene/object_tree.h"

uint64_t g_ComposedPixels = 0;
uint64_t g_PresentedPixels = 0;

namespace {

// Zero switches a seam off for changeFrame, holdFrame and the mover sizes. The picture has its own
// flag because 0 is a usable seed.
struct Seams {
  bool picture;
  uint32_t pictureSeed;
  uint64_t changeFrame;
  int32_t change[4];
  uint32_t changeSeed;
  int32_t moverWidth, moverHeight;
  uint64_t holdFrame;
};
Seams g_seams;
ObjectNode* g_picture = nullptr;
// The time figures run from the call in this frame to the call in the exit frame, leaving the
// earlier frames out.
constexpr uint64_t kCpuFromFrame = 61;
uint64_t g_cpuFrom = 0;
uint32_t g_wallFrom = 0;
uint64_t g_threadCpuFrom = 0;
ObjectNode* g_mover = nullptr;

ObjectNode* WindowRoot() { return g_LayerTree ? FindChildGroup(g_LayerTree, "W0", 2) : nullptr; }

// A leaf under W0 with its own pixels, marked dirty where it stands.
ObjectNode* MakeLayer(const char* path, int64_t z, int32_t w, int32_t h) {
  ObjectNode* node = CreateObjectNode(g_LayerTree, path, 0, z);
  LayerImage* r = AttachNewLayerRecord(node);
  if (!r) return nullptr;
  uint32_t* pixels = ReallocLayerPixels(nullptr, w, h);
  if (!pixels) return nullptr;
  InstallImageBuffer(r, pixels, w, h);
  return node;
}

// Clips to the image: x0 -2 with w 5 writes columns 0..2. It sets pixels only, so the caller must
// mark the area dirty, and the node must have a record with an owned buffer.
void Paint(ObjectNode* node, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t seed) {
  LayerImage* r = LayerOf(node);
  for (int32_t y = y0; y < y0 + h && y < r->height; ++y)
    for (int32_t x = x0; x < x0 + w && x < r->width; ++x)
      if (x >= 0 && y >= 0) r->ownedBuffer[(size_t)y * r->width + x] = SeamPicturePixel(x, y, seed);
}

}  // namespace

// Depends on position and seed alone, so the same arguments give the same pixel again. The
// arithmetic is unsigned and wraps by definition; the top byte is fixed at 255. Position (0, 0)
// with seed 0 gives 0xFF000000.
uint32_t SeamPicturePixel(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = (uint32_t)x * 0x9E3779B1u ^ (uint32_t)y * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return 0xFF000000u | (h & 0xFFFFFFu);
}

void LoadDrawingSeams() {
  g_seams = Seams{};
  g_picture = g_mover = nullptr;
  if (!TestLogActive()) return;
  g_FrameSplitOn = 1;
  const char* v = std::getenv("KZ_TEST_PICTURE");
  if (v && *v) {
    g_seams.picture = true;
    g_seams.pictureSeed = (uint32_t)std::strtoul(v, nullptr, 10);
  }
  v = std::getenv("KZ_TEST_PICTURE_CHANGE");
  unsigned long long frame = 0;
  // changeFrame is set only when all six fields were read, so an incomplete setting leaves the
  // change off.
  if (v && std::sscanf(v, "%llu,%d,%d,%d,%d,%u", &frame, &g_seams.change[0], &g_seams.change[1],
                       &g_seams.change[2], &g_seams.change[3], &g_seams.changeSeed) == 6)
    g_seams.changeFrame = frame;
  v = std::getenv("KZ_TEST_MOVER");
  if (v) std::sscanf(v, "%d,%d", &g_seams.moverWidth, &g_seams.moverHeight);
  v = std::getenv("KZ_TEST_HOLD_FRAME");
  if (v && *v) g_seams.holdFrame = std::strtoull(v, nullptr, 10);
}

bool DrawingSeamHolds(uint64_t frame) { return g_seams.holdFrame && frame >= g_seams.holdFrame; }

static void RecordFrame(const LayerImage* r) {
  std::vector<uint32_t> rgb((size_t)r->width * r->height);
  // The top byte is dropped so that alpha cannot affect the checksum.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = r->pixels[i] & 0xFFFFFFu;
  char text[96];
  FormatSjis(text, sizeof text, "crc=%08X width=%d height=%d", (unsigned)Crc32(rgb.data(), rgb.size() * 4),
             (int)r->width, (int)r->height);
  TestLogAppend("frame", "", text, 0, false);
}

static const char* const kPhaseNames[kFramePhaseCount] = {"pump",    "input",  "scripts", "dirty",
                                                           "drawing", "pacing", "present"};

void RunDrawingSeams(uint64_t frame, uint64_t exitFrame, const DrawingClocks& clocks) {
  if (!TestLogActive()) return;
  if (frame == kCpuFromFrame) {
    g_cpuFrom = clocks.cpuMs();
    g_threadCpuFrom = clocks.threadCpuMs();
    g_wallFrom = clocks.wallMs();
    // The phase times restart together with the clocks so that both cover the same frames.
    for (uint64_t& ns : g_FramePhaseNs) ns = 0;
  }
  if (exitFrame && frame == exitFrame) {
    char text[384];
    size_t n = FormatSjis(text, sizeof text, "composed=%lu presented=%lu", (unsigned long)g_ComposedPixels,
                          (unsigned long)g_PresentedPixels);
    // The check on n keeps the unsigned sizeof text - n from wrapping to a huge size once the text
    // is full.
    if (frame > kCpuFromFrame && n < sizeof text) {
      n += FormatSjis(text + n, sizeof text - n, " cpu_ms=%lu wall_ms=%lu thread_cpu_ms=%lu",
                      (unsigned long)(clocks.cpuMs() - g_cpuFrom), (unsigned long)(clocks.wallMs() - g_wallFrom),
                      (unsigned long)(clocks.threadCpuMs() - g_threadCpuFrom));
      for (int i = 0; i < kFramePhaseCount && n < sizeof text; ++i)
        n += FormatSjis(text + n, sizeof text - n, " %s_us=%lu", kPhaseNames[i],
                        (unsigned long)(g_FramePhaseNs[i] / 1000));
    }
    TestLogAppend("drawing", "", text, 0, false);
  }
  // The root is looked up after the exit report, which is therefore written even when there is no
  // window layer.
  ObjectNode* root = WindowRoot();
  LayerImage* rr = LayerOf(root);
  if (!rr || rr->width <= 0 || rr->height <= 0) return;
  if (g_seams.holdFrame && frame == g_seams.holdFrame + 2 && rr->pixels) RecordFrame(rr);
  // If the layer cannot be made, g_picture stays null and the next frame tries again.
  if (g_seams.picture && !g_picture) {
    g_picture = MakeLayer("W0/qxpicture", 0, rr->width, rr->height);
    if (g_picture) {
      Paint(g_picture, 0, 0, rr->width, rr->height, g_seams.pictureSeed);
      MarkObjectDirty(g_picture);
    }
  }
  if (g_picture && g_seams.changeFrame && frame == g_seams.changeFrame) {
    const int32_t* c = g_seams.change;
    Paint(g_picture, c[0], c[1], c[2], c[3], g_seams.changeSeed);
    // The last column and row are inclusive: 10,20,30,40 marks (10, 20)-(39, 59). Only this part
    // is marked, directly on the root, which is right while the picture stands at the root's
    // origin.
    DirtyRect area = {c[0], c[1], (int64_t)c[0] + c[2] - 1, (int64_t)c[1] + c[3] - 1};
    AddDirtyRect(root, &area);
  }
  if (g_seams.moverWidth > 0 && g_seams.moverHeight > 0) {
    if (!g_mover) {
      g_mover = MakeLayer("W0/qxmover", 1, g_seams.moverWidth, g_seams.moverHeight);
      LayerImage* m = LayerOf(g_mover);
      if (!m) return;
      for (int32_t i = 0; i < m->width * m->height; ++i) m->ownedBuffer[i] = kSeamMoverPixel;
      m->y = rr->height / 2;
    } else {
      LayerImage* m = LayerOf(g_mover);
      MarkObjectDirty(g_mover);  // where it was
      // With a frame 640 wide and a mover 40 wide, room is 600, so x runs from 0 to 599 and
      // returns to 0. A mover as wide as the frame or wider stays at 0.
      int32_t room = rr->width - m->width;
      m->x = room > 0 ? (m->x + 1) % room : 0;
    }
    // Marks the new place as well; the root's rectangle then spans both positions.
    MarkObjectDirty(g_mover);
  }
}
