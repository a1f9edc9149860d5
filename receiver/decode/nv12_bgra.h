#pragma once
// NV12 to BGRA with the BT.709 matrix in 16-bit fixed point: within one code value of the exact result
// on every channel. Each 2 × 2 block of pixels takes its one CbCr sample. Large pictures are cut into
// row bands that run on a thread pool.

#include <cstddef>
#include <cstdint>

struct kx_parallel_for;

struct kx_nv12_source {
  const std::uint8_t* y = nullptr;
  std::size_t y_stride = 0;
  const std::uint8_t* cbcr = nullptr;  // (width + 1) / 2 pairs a row, (height + 1) / 2 rows
  std::size_t cbcr_stride = 0;
  int width = 0;
  int height = 0;
};

// Rows [first_row, end_row) of the picture into `dst` (row 0 of the picture at `dst`), alpha 255.
// `first_row` is even.
void kx_nv12_bgra_rows(const kx_nv12_source& src, bool full_range, std::uint8_t* dst, std::size_t dst_stride,
                       int first_row, int end_row);
// The whole picture; banded across `pool` (may be null: one thread) when it is large.
void kx_nv12_bgra_convert(const kx_nv12_source& src, bool full_range, std::uint8_t* dst, std::size_t dst_stride,
                          kx_parallel_for* pool);
