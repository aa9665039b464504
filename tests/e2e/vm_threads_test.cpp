// Script threads end to end: tests/e2e/scripts/vm_threads.qxa behind the
// flow prelude, run by the real quelix.exe. The script starts threads with
// parameters, a run-now start, queries, deletions (by name, of itself, by a
// RETURN with no call) and a state text carried into another thread; it
// reaches its exit command only when every check holds, else the report of
// the missing label "FAIL_<n>" names the check.
#include <gtest/gtest.h>

#include "e2e_runner_win.h"

TEST(VmThreadsE2E, ScriptThreadsRunToTheExit) {
  ExpectScriptEndsCleanly("flow_prelude.qxa", "vm_threads.qxa");
}
