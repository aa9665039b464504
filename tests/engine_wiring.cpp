// Every test program wires the engine's parts as the program does at
// start-up (app/engine_wiring.h), before any test runs.
#include "app/engine_wiring.h"

namespace {
struct WiredAtStart {
  WiredAtStart() { WireEngine(); }
} g_wiredAtStart;
}  // namespace
