// Draws the toolbox picture from a character map, one character a pixel.
#include "interface/toolbox_bitmap.h"

#include <array>
#include <string_view>

#include "platform/ole/com_error.h"

namespace kelvane {

namespace {

// Builds a packed device-independent bitmap in memory and reads the size and depth back from the
// front of such bytes. toolbox_bitmap appends the 40-byte header, then the palette, then the pixel
// rows, turning picture characters into palette indices. read_bitmap_info picks fields out of the
// same little-endian header layout, so the two must agree on its offsets.
constexpr int Width = 16;
constexpr int Height = 15;
constexpr int HeaderSize = 40;

// '.' background, '#' page edge, ' ' paper, '=' a line of text, '/' the folded corner.
constexpr std::array<std::string_view, Height> picture = {
    "................", "..#########.....", "..#       ##....", "..# ====  #/#...",
    "..#       ####..", "..# ======   #..", "..#          #..", "..# ======== #..",
    "..#          #..", "..# =====    #..", "..#          #..", "..# ======== #..",
    "..#          #..", "..############..", "................",
};

struct Colour {
  char key;
  std::uint8_t r, g, b;
};
// The position in this array is the pixel value stored in the bitmap: '.' is 0 and '/' is 4.
// Reordering the entries is harmless as long as '.' stays first, because index_of falls back to 0.
constexpr Colour palette[] = {
    {'.', 192, 192, 192}, {'#', 64, 64, 64},    {' ', 255, 255, 255},
    {'=', 0, 0, 160},     {'/', 128, 128, 128},
};

// Appends the low bytes of v, least significant first: put(out, 40, 4) gives 28 00 00 00.
void put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint8_t index_of(char c) {
  for (std::size_t i = 0; i < std::size(palette); ++i)
    if (palette[i].key == c) return static_cast<std::uint8_t>(i);
  return 0;
}

}  // namespace

std::vector<std::uint8_t> toolbox_bitmap() {
  // Bitmap rows are padded to a multiple of four bytes: 16 stays 16, while a width of 17 would
  // give 20.
  constexpr int stride = (Width + 3) / 4 * 4;
  std::vector<std::uint8_t> out;
  put(out, HeaderSize, 4);
  put(out, Width, 4);
  put(out, Height, 4);  // positive: rows bottom-up
  put(out, 1, 2);       // planes
  put(out, 8, 2);       // bits per pixel
  put(out, 0, 4);       // no compression
  put(out, stride * Height, 4);
  put(out, 0, 4);
  put(out, 0, 4);
  put(out, static_cast<std::uint32_t>(std::size(palette)), 4);
  put(out, 0, 4);
  // Palette entries are stored blue, green, red and a zero byte, not in the order of Colour.
  for (const Colour& c : palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  for (int y = Height - 1; y >= 0; --y) {
    for (int x = 0; x < Width; ++x) out.push_back(index_of(picture[y][x]));
    for (int x = Width; x < stride; ++x) out.push_back(0);
  }
  return out;
}

BitmapInfo read_bitmap_info(std::span<const std::uint8_t> dib) {
  // This check covers the reads below, which reach no further than byte 15.
  if (dib.size() < HeaderSize) throw ole::ComError(ole::E_FAIL, u"The bitmap is damaged.");
  auto field = [&](std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | dib[at + i];
    return v;
  };
  if (field(0, 4) != HeaderSize) throw ole::ComError(ole::E_FAIL, u"The bitmap is damaged.");
  return {static_cast<std::int32_t>(field(4, 4)), static_cast<std::int32_t>(field(8, 4)),
          static_cast<std::uint16_t>(field(14, 2))};
}

}  // namespace kelvane
