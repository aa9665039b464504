// The engine fixture's core floor (engine_fixture.h).
#include "engine_fixture.h"
#include "core/engine_globals.h"
#include "core/error_report.h"

void ResetCoreFloor() {
  g_StopFlag = 0;
  g_LastReportCode = 0;
  ResetErrorReportState();
}
