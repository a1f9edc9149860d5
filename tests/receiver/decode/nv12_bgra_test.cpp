#include "receiver/decode/nv12_bgra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "receiver/decode/parallel_for.h"

namespace {

// The exact conversion in double precision: BT.709 (Kr 0.2126, Kb 0.0722), rounded and clamped.
void reference(int y, int cb, int cr, bool full, int out[3]) {
  const double l = full ? y : (y - 16) * 255.0 / 219.0;
  const double u = (cb - 128) * (full ? 1.0 : 255.0 / 224.0);
  const double v = (cr - 128) * (full ? 1.0 : 255.0 / 224.0);
  const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
  const double rgb[3] = {l + 2 * (1 - kr) * v, l - 2 * kb * (1 - kb) / kg * u - 2 * kr * (1 - kr) / kg * v,
                         l + 2 * (1 - kb) * u};
  for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(std::clamp(std::lround(rgb[i]), 0L, 255L));
}

struct picture {
  int width, height;
  std::size_t y_stride, c_stride;
  std::vector<std::uint8_t> y, cbcr;
};

// Every CbCr pair appears (Cb follows the column, Cr the row) under luma that sweeps all codes.
picture sweep(int width, int height, int seed) {
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  picture p{width, height, std::size_t(width) + 5, std::size_t(cw) * 2 + 3, {}, {}};
  p.y.assign(p.y_stride * height, 0);
  p.cbcr.assign(p.c_stride * ch, 0);
  for (int r = 0; r < height; ++r)
    for (int x = 0; x < width; ++x) p.y[r * p.y_stride + x] = std::uint8_t((x * 7 + r * 13 + seed * 31) & 255);
  for (int r = 0; r < ch; ++r) {
    for (int x = 0; x < cw; ++x) {
      p.cbcr[r * p.c_stride + 2 * x] = std::uint8_t((x + seed * 17) & 255);
      p.cbcr[r * p.c_stride + 2 * x + 1] = std::uint8_t((r + seed * 5) & 255);
    }
  }
  return p;
}

// The largest difference from the reference on any channel; alpha must be 255.
int worst_error(const picture& p, bool full, kx_parallel_for* pool) {
  const kx_nv12_source src{p.y.data(), p.y_stride, p.cbcr.data(), p.c_stride, p.width, p.height};
  const std::size_t stride = std::size_t(p.width) * 4 + 12;
  std::vector<std::uint8_t> out(stride * p.height, 0);
  kx_nv12_bgra_convert(src, full, out.data(), stride, pool);
  int worst = 0;
  for (int r = 0; r < p.height; ++r) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* c = &p.cbcr[(r / 2) * p.c_stride + (x / 2) * 2];
      int want[3];
      reference(p.y[r * p.y_stride + x], c[0], c[1], full, want);
      const std::uint8_t* got = &out[r * stride + x * 4];
      if (got[3] != 255) return 256;
      worst = std::max({worst, std::abs(got[2] - want[0]), std::abs(got[1] - want[1]), std::abs(got[0] - want[2])});
    }
  }
  return worst;
}

TEST(Nv12Bgra, WithinOneOfTheExactConversionForEverySizeAndRange) {
  kx_parallel_for* pool = kx_parallel_for_create(3);
  ASSERT_NE(pool, nullptr);
  struct shape {
    int width, height;
    bool banded;
  };
  // All 65536 CbCr pairs at 512 × 512; odd sides whose last column or row has half a chroma sample;
  // a picture large enough to be cut into bands, whose last band is short.
  const shape shapes[] = {{512, 512, false}, {1, 1, false}, {3, 5, false}, {33, 17, false}, {1280, 845, true}};
  for (const shape& s : shapes) {
    for (const bool full : {false, true}) {
      for (int seed = 0; seed < (s.width == 512 ? 4 : 1); ++seed) {
        EXPECT_LE(worst_error(sweep(s.width, s.height, seed), full, s.banded ? pool : nullptr), 1)
            << s.width << "x" << s.height << (full ? " full" : " video") << " seed " << seed;
      }
    }
  }
  kx_parallel_for_destroy(pool);
}

TEST(Nv12Bgra, RowsFromAnEvenRowMatchTheWholePicture) {
  const picture p = sweep(64, 20, 2);
  const kx_nv12_source src{p.y.data(), p.y_stride, p.cbcr.data(), p.c_stride, p.width, p.height};
  std::vector<std::uint8_t> whole(64 * 4 * 20), part(64 * 4 * 7);
  kx_nv12_bgra_convert(src, false, whole.data(), 64 * 4, nullptr);
  kx_nv12_bgra_rows(src, false, part.data(), 64 * 4, 6, 13);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + 6 * 64 * 4));
}

}  // namespace
