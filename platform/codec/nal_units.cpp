#include "platform/codec/nal_units.h"

#include <array>

namespace qv::codec {
namespace {

// H.264 nal_unit_type: 7 SPS, 8 PPS. HEVC: 32 VPS, 33 SPS, 34 PPS.
int nalType(VideoCodec codec, std::uint8_t firstHeaderByte) {
  return codec == VideoCodec::h264 ? firstHeaderByte & 0x1F : (firstHeaderByte >> 1) & 0x3F;
}

std::array<int, 3> parameterSetTypes(VideoCodec codec) {
  if (codec == VideoCodec::h264) return {7, 8, -1};
  return {32, 33, 34};
}

void appendBigEndian32(std::vector<std::uint8_t>& out, std::size_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Reads a big-endian 16-bit count or length; false when the record ends first.
bool read16(std::span<const std::uint8_t> data, std::size_t& at, std::size_t& value) {
  if (at + 2 > data.size()) return false;
  value = static_cast<std::size_t>(data[at]) << 8 | data[at + 1];
  at += 2;
  return true;
}

bool readUnit(std::span<const std::uint8_t> data, std::size_t& at,
              std::vector<std::span<const std::uint8_t>>& units) {
  std::size_t length = 0;
  if (!read16(data, at, length) || at + length > data.size()) return false;
  if (length > 0) units.push_back(data.subspan(at, length));
  at += length;
  return true;
}

// avcC: 5 header bytes, SPS count (low 5 bits) and SPSs, PPS count and PPSs, each behind a 16-bit length.
std::optional<std::vector<std::span<const std::uint8_t>>> unitsOfAvcC(std::span<const std::uint8_t> data) {
  std::vector<std::span<const std::uint8_t>> units;
  std::size_t at = 5;
  for (int list = 0; list < 2; ++list) {
    if (at >= data.size()) return std::nullopt;
    const std::size_t count = list == 0 ? data[at] & 0x1F : data[at];
    ++at;
    for (std::size_t i = 0; i < count; ++i) {
      if (!readUnit(data, at, units)) return std::nullopt;
    }
  }
  return units;
}

// hvcC: 22 header bytes, an array count, then per array a type byte, a 16-bit count and its units.
std::optional<std::vector<std::span<const std::uint8_t>>> unitsOfHvcC(std::span<const std::uint8_t> data) {
  std::vector<std::span<const std::uint8_t>> units;
  std::size_t at = 22;
  if (at >= data.size()) return std::nullopt;
  const std::size_t arrays = data[at++];
  for (std::size_t a = 0; a < arrays; ++a) {
    std::size_t count = 0;
    if (++at > data.size() || !read16(data, at, count)) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
      if (!readUnit(data, at, units)) return std::nullopt;
    }
  }
  return units;
}

}  // namespace

std::vector<std::span<const std::uint8_t>> splitAnnexB(std::span<const std::uint8_t> stream) {
  constexpr std::size_t kNoUnit = static_cast<std::size_t>(-1);
  std::vector<std::span<const std::uint8_t>> units;
  const std::size_t size = stream.size();
  std::size_t begin = kNoUnit;
  auto close = [&](std::size_t end) {
    while (end > begin && stream[end - 1] == 0) --end;
    if (end > begin) units.push_back(stream.subspan(begin, end - begin));
  };
  for (std::size_t i = 0; i + 2 < size; ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
      if (begin != kNoUnit) close(i);
      begin = i + 3;
      i += 2;
    }
  }
  if (begin != kNoUnit) close(size);
  return units;
}

bool isParameterSet(VideoCodec codec, std::uint8_t firstHeaderByte) {
  const int type = nalType(codec, firstHeaderByte);
  for (int wanted : parameterSetTypes(codec)) {
    if (type == wanted) return true;
  }
  return false;
}

std::vector<NalUnit> orderedParameterSets(VideoCodec codec,
                                          const std::vector<std::span<const std::uint8_t>>& units) {
  std::vector<NalUnit> sets;
  for (int wanted : parameterSetTypes(codec)) {
    for (const auto& unit : units) {
      if (!unit.empty() && nalType(codec, unit[0]) == wanted) sets.emplace_back(unit.begin(), unit.end());
    }
  }
  return sets;
}

std::optional<std::vector<NalUnit>> parameterSetsFromExtradata(VideoCodec codec,
                                                              std::span<const std::uint8_t> extradata) {
  // An avcC/hvcC record starts with its version byte 1; Annex B starts with a zero byte.
  if (extradata.empty() || extradata[0] != 1) return orderedParameterSets(codec, splitAnnexB(extradata));
  auto units = codec == VideoCodec::h264 ? unitsOfAvcC(extradata) : unitsOfHvcC(extradata);
  if (!units) return std::nullopt;
  return orderedParameterSets(codec, *units);
}

LinkAccessUnit toLinkAccessUnit(VideoCodec codec, std::span<const std::uint8_t> annexB) {
  LinkAccessUnit out;
  const auto units = splitAnnexB(annexB);
  out.lengthPrefixed.reserve(annexB.size() + 4 * units.size());
  for (const auto& unit : units) {
    if (isParameterSet(codec, unit[0])) continue;
    appendBigEndian32(out.lengthPrefixed, unit.size());
    out.lengthPrefixed.insert(out.lengthPrefixed.end(), unit.begin(), unit.end());
  }
  out.parameterSets = orderedParameterSets(codec, units);
  return out;
}

}  // namespace qv::codec
