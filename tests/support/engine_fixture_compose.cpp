// The engine fixture's composing on the scene floor (engine_fixture.h).
#include <string>
#include "engine_fixture.h"
#include "scene/compositor.h"
#include "scene/dirty_regions.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"

int ComposeWindow(int window, unsigned marks) {
  if (!g_LayerTree) return -1;
  ObjectNode* root = FindObjectByPath(g_LayerTree, ("W" + std::to_string(window)).c_str(), 1);
  LayerImage* r = root ? LayerOf(root) : nullptr;
  if (!r || !r->pixels) return -1;
  // Runs before the whole picture is marked, so pending changes are already taken in when that
  // mark is added.
  UpdateDirtyRegions(g_LayerTree->firstChild);
  if (marks & kComposeWhole) {
    // Right and bottom are inclusive: a 320 x 240 root gives 0, 0, 319, 239.
    DirtyRect whole{0, 0, (int64_t)r->width - 1, (int64_t)r->height - 1};
    AddDirtyRect(root, &whole);
  }
  int result = ComposeWindowFrame(root, window);
  if (!(marks & kComposeKeepMarks)) ResetDirtyRegions(g_LayerTree->firstChild);
  return result;
}
