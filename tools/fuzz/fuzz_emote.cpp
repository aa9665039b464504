// Our E-mote character reader and its player: one input is one file. A file
// the reader takes is played through every timeline with hostile requests,
// and every part's state must stay finite with its opacity within 0..1.
#include <cmath>
#include <cstdlib>
#include "emote_model.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  if (size > (4u << 20)) return 0;
  qxem::Player p;
  if (qxem::ReadModel(data, size, &p.model) != 0) return 0;
  FuzzReached();
  qxem::InitPlayer(&p);
  const float steps[] = {0.0f, 0.5f, 1.0f, 7.25f, -3.0f, NAN, 1e30f, INFINITY};
  qxem::StartTimelines(&p, "");
  for (int round = 0; round < 3; ++round) {
    for (float step : steps) {
      qxem::AdvancePlayer(&p, step);
      for (int i = 0; i < p.model.partCount; ++i) {
        qxem::SetNamedValue(&p, p.model.parts[i].name, step, step);
        qxem::PartState s = qxem::PartStateAt(&p, i);
        if (!std::isfinite(s.dx) || !std::isfinite(s.dy) || !(s.opacity >= 0.0f && s.opacity <= 1.0f)) abort();
        // Every pixel of the part is inside the copy the model keeps.
        const qxem::Part& part = p.model.parts[i];
        volatile uint32_t last = part.pixels[(size_t)part.width * part.height - 1];
        (void)last;
      }
    }
    qxem::StartTimelines(&p, p.model.timelineCount ? p.model.timelines[0].name : "");
    if (round == 1) qxem::FinishAll(&p);
  }
  if (qxem::PlayerBusy(&p, "")) {
    qxem::FinishAll(&p);
    if (qxem::PlayerBusy(&p, "")) abort();
  }
  qxem::FreeModel(&p.model);
  return 0;
}
