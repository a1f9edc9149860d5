#pragma once
// Opening one libavcodec encoder with the session's settings mapped onto it: real time, no B-frames,
// slice threads only, key-frame spacing, average and peak rate, colour tags.

#include <memory>
#include <string>

#include "platform/codec/video_encoder.h"

struct AVCodecContext;
struct AVBufferRef;

namespace qv::codec {

enum class EncoderKind { vaapi, software };

// The libavcodec encoder name for a kind and codec ("h264_vaapi", "libx265", …).
const char* encoderName(EncoderKind kind, VideoCodec codec);

struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const;
};
struct BufferRefDeleter {
  void operator()(AVBufferRef* buffer) const;
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using BufferRefPtr = std::unique_ptr<AVBufferRef, BufferRefDeleter>;

struct OpenedEncoder {
  EncoderKind kind = EncoderKind::software;
  CodecContextPtr context;
  BufferRefPtr hardwareFrames;  // the VAAPI surface pool; empty for software encoders
};

// An opened encoder, or nullptr with `error` set.
std::unique_ptr<OpenedEncoder> openEncoder(EncoderKind kind, const EncoderSettings& settings, std::string* error);

// Frames between key frames: the frame limit or the duration limit, whichever comes first.
int keyFrameSpacing(const EncoderSettings& settings);

}  // namespace qv::codec
