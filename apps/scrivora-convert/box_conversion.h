// The conversions that go through the rich text box: every one but RTF to text. They live
// in a module of their own (libscrivora-convert-box.so), loaded only when one is asked
// for: the box brings the engine's whole library (layout, fonts, ICU) with it, and reading
// RTF's text needs none of that.
#pragma once

#include <cstddef>

namespace convert {

enum BoxFormat : int { BoxRtf = 0, BoxText = 1 };

}  // namespace convert

// Loads `size` bytes in format `from` into a box and saves it in format `to` to `output`
// ("-" for standard output). Reports a failure on standard error; returns the exit status.
extern "C" int scrivora_convert_through_box(const char* bytes, std::size_t size, int from, int to,
                                            const char* output);
using ScrivoraConvertThroughBox = decltype(&scrivora_convert_through_box);
