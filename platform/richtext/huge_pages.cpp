#include "platform/richtext/huge_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace richtext {

namespace {

constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
// Below this a buffer gains little, and rounding in to whole huge pages leaves less.
constexpr std::size_t kWorthIt = 4 * kHuge;

}  // namespace

void advise_huge_pages(const void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < kWorthIt) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (last <= first) return;
  // A refusal (huge pages switched off, memory not from mmap) leaves small pages.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void release_unused(const void* data, std::size_t used, std::size_t bytes) noexcept {
#if defined(__linux__)
  // Only buffers that were given huge pages hold much room in pages already touched.
  if (bytes < kWorthIt || used >= bytes) return;
  const auto kPage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + used + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
  if (last <= first) return;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#else
  (void)data;
  (void)used;
  (void)bytes;
#endif
}

}  // namespace richtext
