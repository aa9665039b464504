// The engine fixture's scene floor (engine_fixture.h).
#include "engine_fixture.h"
#include "scene/object_tree.h"

void ResetSceneFloor() { DestroyObjectTrees(); }
