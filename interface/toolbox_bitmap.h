// The toolbox picture of the control: a 16 x 15 pixel, 8 bits per pixel device-independent
// bitmap (header, palette, bottom-up rows) showing a page with lines of text. Stored as the
// BITMAP 30000 resource.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kelvane {

inline constexpr std::uint32_t ToolboxBitmapId = 30000;

std::vector<std::uint8_t> toolbox_bitmap();

struct BitmapInfo {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bits_per_pixel = 0;
};
// The header fields of a device-independent bitmap; throws ole::ComError when damaged.
BitmapInfo read_bitmap_info(std::span<const std::uint8_t> dib);

}  // namespace kelvane
