// The hosts a test stands in for the floors above the one it tests: every
// floor's host record kept as the wiring left it and put back, and the
// recorder of the ground's reports in place of the boxes (report_recorder.h).
#pragma once
#include "core/core_host.h"
#include "gpu/gpu_host.h"
#include "image/image_host.h"
#include "media/media_host.h"
#include "scene/scene_host.h"
#include "text/text_host.h"
#include "vm/vm_host.h"
#include "report_recorder.h"

// Every floor's host record as it was at construction, put back at
// destruction: a test may change any entry without leaving it to the next.
class KeptHosts {
 public:
  KeptHosts()
      : core_(g_CoreHost), scene_(g_SceneHost), vm_(g_VmHost), text_(g_TextHost), image_(g_ImageHost),
        gpu_(g_GpuHost), media_(g_MediaHost) {}
  ~KeptHosts() { Restore(); }
  KeptHosts(const KeptHosts&) = delete;
  KeptHosts& operator=(const KeptHosts&) = delete;
  void Restore() const {
    g_CoreHost = core_, g_SceneHost = scene_, g_VmHost = vm_;
    g_TextHost = text_, g_ImageHost = image_, g_GpuHost = gpu_, g_MediaHost = media_;
  }

 private:
  CoreHost core_;
  SceneHost scene_;
  VmHost vm_;
  TextHost text_;
  ImageHost image_;
  GpuHost gpu_;
  MediaHost media_;
};
