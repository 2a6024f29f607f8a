// Copying ASCII between 8-bit and UTF-16 strings sixteen units at a time (SSE2 where the
// target has it): the readers' and writers' inner loops over plain text.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace richtext {

// Copies the ASCII units at the start of src[0, n) to dst as bytes; returns how many.
// dst must have room for n bytes: where a unit above U+007F stops the run, the block of
// sixteen it is in has been stored whole, so text with a few such units in it is still
// copied in blocks.
inline std::size_t narrow_ascii(const char16_t* src, std::size_t n, char* dst) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(a, b));
    // One bit for each unit of the block that is ASCII.
    const __m128i ascii_a = _mm_cmpeq_epi16(_mm_and_si128(a, high), zero);
    const __m128i ascii_b = _mm_cmpeq_epi16(_mm_and_si128(b, high), zero);
    const auto ascii = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii_a, ascii_b)));
    if (ascii != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~ascii));
  }
#endif
  for (; i < n && src[i] < 0x80; ++i) dst[i] = static_cast<char>(src[i]);
  return i;
}

#if defined(__SSE2__)
// Stores sixteen bytes as sixteen UTF-16 units.
inline void store_widened(__m128i v, char16_t* dst) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
}
#endif

// Copies n bytes (taken as Latin-1, in practice ASCII) to dst as UTF-16 units.
inline void widen_ascii(const char* src, std::size_t n, char16_t* dst) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    store_widened(v, dst + i);
  }
#endif
  for (; i < n; ++i) dst[i] = static_cast<char16_t>(static_cast<unsigned char>(src[i]));
}

// Copies the ASCII bytes at the start of src[0, n) to dst as UTF-16 units; returns how
// many. dst must have room for n units: the block of sixteen that holds the first byte
// above 0x7F has been stored whole (its units past the returned count are garbage).
inline std::size_t widen_ascii_prefix(const char* src, std::size_t n, char16_t* dst) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    store_widened(v, dst + i);
    // One bit for each byte of the block at or above 0x80.
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(high));
  }
#endif
  for (; i < n && static_cast<unsigned char>(src[i]) < 0x80; ++i)
    dst[i] = static_cast<char16_t>(src[i]);
  return i;
}

}  // namespace richtext
