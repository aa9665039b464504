// Layer info, delete and screen position end to end: the real quelix.exe
// runs tests/e2e/scripts/layer_info.qxa behind the flow prelude; the script
// reaches its exit only when every value it reads back holds, else the
// report of the missing label "FAIL_<n>" names the check.
#include <gtest/gtest.h>

#include "e2e_runner_win.h"

TEST(LayerInfoE2E, LayersAreQueriedDeletedAndPlaced) {
  ExpectScriptEndsCleanly("flow_prelude.qxa", "layer_info.qxa", {"layer"});
}
