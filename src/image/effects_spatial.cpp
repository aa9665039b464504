// Placeholder bodies: every neighbourhood effect is reported as an
// operation this engine does not have yet.
#include "image/effects_spatial.h"
#include "core/error_report.h"
#include "image/cg_command.h"

namespace {
int NotBuilt() {
  ReportScriptError(kCgNotBuiltCode, 1);
  return -1;
}
}  // namespace

int EffectKernelBlur(const EffectArgs&) { return NotBuilt(); }
int EffectHorizontalBlur(const EffectArgs&) { return NotBuilt(); }
int EffectVerticalBlur(const EffectArgs&) { return NotBuilt(); }
int EffectBoxBlur(const EffectArgs&) { return NotBuilt(); }
int EffectSoftShadow(const EffectArgs&) { return NotBuilt(); }
int EffectBoxShadow(const EffectArgs&) { return NotBuilt(); }
int EffectScatter(const EffectArgs&) { return NotBuilt(); }
int EffectMosaic(const EffectArgs&) { return NotBuilt(); }
int EffectWave(const EffectArgs&) { return NotBuilt(); }
int EffectSwirl(const EffectArgs&) { return NotBuilt(); }
