#pragma once
// NAL-unit plumbing between what the encoders emit (Annex B access units; Annex B, avcC or hvcC
// extradata) and what the link carries: parameter sets apart, access units as 4-byte big-endian
// length-prefixed NAL units.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/video_encoder.h"

namespace qv::codec {

using NalUnit = std::vector<std::uint8_t>;

// The NAL units of an Annex B stream, without start codes or trailing zero bytes.
std::vector<std::span<const std::uint8_t>> splitAnnexB(std::span<const std::uint8_t> stream);

// True for SPS/PPS (H.264) and VPS/SPS/PPS (HEVC), judged by the NAL header's first byte.
bool isParameterSet(VideoCodec codec, std::uint8_t firstHeaderByte);

// Keeps only the parameter sets, in link order (VPS, SPS, PPS), each kind in stream order.
std::vector<NalUnit> orderedParameterSets(VideoCodec codec, const std::vector<std::span<const std::uint8_t>>& units);

// The parameter sets of an encoder's global header; nullopt when the avcC/hvcC record is malformed.
std::optional<std::vector<NalUnit>> parameterSetsFromExtradata(VideoCodec codec,
                                                              std::span<const std::uint8_t> extradata);

struct LinkAccessUnit {
  std::vector<std::uint8_t> lengthPrefixed;  // every NAL unit but the parameter sets
  std::vector<NalUnit> parameterSets;        // those found in band, in link order
};

LinkAccessUnit toLinkAccessUnit(VideoCodec codec, std::span<const std::uint8_t> annexB);

}  // namespace qv::codec
