// Large buffers that are filled once from start to end (a document's text and runs, an
// RTF string) take a page fault for every 4 KiB they grow by; backed by 2 MiB pages they
// take one for every 2 MiB. The kernel does that only for memory a program asks it for.
#pragma once

#include <cstddef>

namespace richtext {

// Asks for huge pages under the whole 2 MiB pages inside [data, data + bytes), for a
// buffer of at least a few of them; smaller ones, and systems without huge pages, are
// left as they are. Only a request: nothing changes in what the memory holds.
void advise_huge_pages(const void* data, std::size_t bytes) noexcept;

// Gives the system back the whole pages of such a buffer past the first `used` bytes, once
// it is filled: its last huge page is mostly unused room otherwise. What those pages held
// is lost (they read as zeroes afterwards), so only room the buffer holds nothing in is
// given back.
void release_unused(const void* data, std::size_t used, std::size_t bytes) noexcept;

}  // namespace richtext
