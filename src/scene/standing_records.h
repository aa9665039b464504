// The records of the standing nodes: the layer tree's root and "W0" (window
// 0's root layer, with a cleared pixel buffer of the window's client size),
// and the menu tree's root and "M0". CreateStandingNodes calls them through
// its hooks.
#pragma once
#include <cstdint>

struct ObjectNode;

// Window 0's logical size as start-up has set it (the screen geometry's).
// While it is unknown (0), "W0" gets its record and no pixels. 0, or 1 after the report (100010 record or too wide, 104030 buffer).
int AttachStandingLayerRecords(ObjectNode* root, ObjectNode* w0);
// 0, or 1 after error 100010.
int AttachStandingMenuRecords(ObjectNode* root, ObjectNode* m0);
