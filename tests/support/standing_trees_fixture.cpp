// A test fixture over the standing trees (standing_trees_fixture.h).
#include "standing_trees_fixture.h"
#include "engine_fixture.h"
#include "scene/object_tree.h"

void StandingTreesTest::SetUp() {
  ResetCoreFloor();
  ASSERT_EQ(CreateStandingNodes(), 0);
}

void StandingTreesTest::TearDown() {
  ResetSceneFloor();
  ResetCoreFloor();
}
