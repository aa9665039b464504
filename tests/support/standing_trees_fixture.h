// A test fixture over the standing trees (scene floor and below): before
// each test the core floor is reset and the standing nodes are made; after
// it the trees go and the core floor is reset again. The ground's reports
// are recorded in place of boxes meanwhile.
#pragma once
#include <gtest/gtest.h>
#include "engine_fixture.h"
#include "recording_hosts.h"

class StandingTreesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  ReportRecorder reports_;
};
