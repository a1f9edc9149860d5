#pragma once
// The VAAPI device for hardware decoding, found on the DRM render nodes.

struct AVBufferRef;

// The device of the first render node that opens, or nullptr (decoding then stays in software).
AVBufferRef* kx_vaapi_open();
// 1 when the device has a decoding entry point for HEVC Main, else 0.
int kx_vaapi_decodes_hevc(AVBufferRef* device);
