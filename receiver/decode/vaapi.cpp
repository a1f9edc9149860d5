#include "receiver/decode/vaapi.h"

#include <unistd.h>
#include <va/va.h>

#include <cstdio>
#include <vector>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/hwcontext_vaapi.h>
}

namespace {

// Render nodes are numbered from 128; a machine rarely has more than a few GPUs.
constexpr int kFirstRenderNode = 128;
constexpr int kRenderNodes = 8;

bool has_vld(VADisplay display, VAProfile profile) {
  std::vector<VAEntrypoint> entrypoints(static_cast<std::size_t>(vaMaxNumEntrypoints(display)));
  int count = 0;
  if (vaQueryConfigEntrypoints(display, profile, entrypoints.data(), &count) != VA_STATUS_SUCCESS) return false;
  for (int i = 0; i < count; ++i) {
    if (entrypoints[static_cast<std::size_t>(i)] == VAEntrypointVLD) return true;
  }
  return false;
}

}  // namespace

AVBufferRef* kx_vaapi_open() {
  for (int node = kFirstRenderNode; node < kFirstRenderNode + kRenderNodes; ++node) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/dri/renderD%d", node);
    if (access(path, R_OK | W_OK) != 0) continue;
    AVBufferRef* device = nullptr;
    if (av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, path, nullptr, 0) == 0) return device;
  }
  return nullptr;
}

int kx_vaapi_decodes_hevc(AVBufferRef* device) {
  if (device == nullptr) return 0;
  const auto* hw = reinterpret_cast<const AVHWDeviceContext*>(device->data);
  VADisplay display = static_cast<const AVVAAPIDeviceContext*>(hw->hwctx)->display;
  std::vector<VAProfile> profiles(static_cast<std::size_t>(vaMaxNumProfiles(display)));
  int count = 0;
  if (vaQueryConfigProfiles(display, profiles.data(), &count) != VA_STATUS_SUCCESS) return 0;
  for (int i = 0; i < count; ++i) {
    if (profiles[static_cast<std::size_t>(i)] == VAProfileHEVCMain) return has_vld(display, VAProfileHEVCMain) ? 1 : 0;
  }
  return 0;
}
