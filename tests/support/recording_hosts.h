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

// The host records of the floors up to the script machine's (core, scene,
// vm) as they were at construction, put back at destruction: for the tests
// of those floors, which link none above.
class KeptVmFloorHosts {
 public:
  KeptVmFloorHosts() : core_(g_CoreHost), scene_(g_SceneHost), vm_(g_VmHost) {}
  ~KeptVmFloorHosts() { Restore(); }
  KeptVmFloorHosts(const KeptVmFloorHosts&) = delete;
  KeptVmFloorHosts& operator=(const KeptVmFloorHosts&) = delete;
  void Restore() const { g_CoreHost = core_, g_SceneHost = scene_, g_VmHost = vm_; }

 private:
  CoreHost core_;
  SceneHost scene_;
  VmHost vm_;
};

// The same up to the text floor's (core, scene, vm, text).
class KeptTextFloorHosts {
 public:
  KeptTextFloorHosts() : text_(g_TextHost) {}
  ~KeptTextFloorHosts() { Restore(); }
  KeptTextFloorHosts(const KeptTextFloorHosts&) = delete;
  KeptTextFloorHosts& operator=(const KeptTextFloorHosts&) = delete;
  void Restore() const {
    lower_.Restore();
    g_TextHost = text_;
  }

 private:
  KeptVmFloorHosts lower_;
  TextHost text_;
};

// Every floor's host record as it was at construction, put back at
// destruction: a test may change any entry without leaving it to the next.
class KeptHosts {
 public:
  KeptHosts() : image_(g_ImageHost), gpu_(g_GpuHost), media_(g_MediaHost) {}
  ~KeptHosts() { Restore(); }
  KeptHosts(const KeptHosts&) = delete;
  KeptHosts& operator=(const KeptHosts&) = delete;
  void Restore() const {
    lower_.Restore();
    g_ImageHost = image_, g_GpuHost = gpu_, g_MediaHost = media_;
  }

 private:
  KeptTextFloorHosts lower_;
  ImageHost image_;
  GpuHost gpu_;
  MediaHost media_;
};
