// BSTR allocation: a 32-bit byte length, the UTF-16 code units, then a NUL code unit.
// The pointer handed out points at the first code unit, just after the length.
#include "platform/ole/bstr.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/fileio/file_name.h"
#include "platform/ole/com_error.h"
#include "platform/unicode/unicode.h"

namespace ole {
namespace {

constexpr std::size_t PrefixBytes = sizeof(std::uint32_t);
constexpr std::size_t TerminatorBytes = sizeof(OLECHAR);
// The length prefix is 32 bits; keep the whole block addressable by it.
constexpr std::size_t MaxBytes = 0xFFFFFFFFu - PrefixBytes - TerminatorBytes;

#if SCRIVORA_OWN_RUNTIME
// Allocates a BSTR block for byte_len bytes of content, zero-filled; null when too large
// or out of memory.
BSTR allocate(std::size_t byte_len) noexcept {
  if (byte_len > MaxBytes) return nullptr;
  // Round the content up so the terminator is a whole, aligned code unit even for an odd
  // byte length.
  std::size_t total = PrefixBytes + byte_len + TerminatorBytes + 1;
  auto* block = static_cast<unsigned char*>(std::calloc(1, total));
  if (!block) return nullptr;
  auto len32 = static_cast<std::uint32_t>(byte_len);
  std::memcpy(block, &len32, PrefixBytes);
  return reinterpret_cast<BSTR>(block + PrefixBytes);
}

unsigned char* block_of(BSTR s) noexcept {
  return reinterpret_cast<unsigned char*>(s) - PrefixBytes;
}

std::size_t u16_length(const OLECHAR* s) noexcept {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

#endif  // SCRIVORA_OWN_RUNTIME

}  // namespace

#if SCRIVORA_OWN_RUNTIME
extern "C" {

BSTR SysAllocString(const OLECHAR* s) {
  if (!s) return nullptr;
  std::size_t n = u16_length(s);
  if (n > MaxBytes / sizeof(OLECHAR)) return nullptr;
  return SysAllocStringLen(s, static_cast<UINT>(n));
}

BSTR SysAllocStringLen(const OLECHAR* s, UINT len) {
  std::size_t bytes = static_cast<std::size_t>(len) * sizeof(OLECHAR);
  BSTR b = allocate(bytes);
  if (b && s) std::memcpy(b, s, bytes);
  return b;
}

BSTR SysAllocStringByteLen(const char* s, UINT len) {
  BSTR b = allocate(len);
  if (b && s) std::memcpy(b, s, len);
  return b;
}

void SysFreeString(BSTR s) {
  if (s) std::free(block_of(s));
}

UINT SysStringByteLen(BSTR s) {
  if (!s) return 0;
  std::uint32_t len32;
  std::memcpy(&len32, block_of(s), PrefixBytes);
  return len32;
}

UINT SysStringLen(BSTR s) {
  return SysStringByteLen(s) / sizeof(OLECHAR);
}

}  // extern "C"
#endif  // SCRIVORA_OWN_RUNTIME

Bstr::Bstr(std::u16string_view s) {
  if (s.size() > MaxBytes / sizeof(OLECHAR)) throw std::bad_alloc();
  s_ = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  if (!s_) throw std::bad_alloc();
}

Bstr::Bstr(const Bstr& o) : Bstr(o.view()) {}

BSTR Bstr::copy() const {
  BSTR b = SysAllocStringLen(view().data(), static_cast<UINT>(size()));
  if (!b) throw std::bad_alloc();
  return b;
}

std::string to_utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    char32_t c = unicode::next(s.data(), i, n);
    if (unicode::is_surrogate(c)) c = unicode::Replacement;  // an unpaired surrogate
    char buf[4];
    out.append(buf, unicode::encode_utf8(c, buf));
  }
  return out;
}

std::string file_system_name(std::u16string_view name) {
  bool whole = true;
  for (std::size_t i = 0; i < name.size() && whole; ++i) {
    const char16_t c = name[i];
    if (unicode::is_lead(c) && i + 1 < name.size() && unicode::is_trail(name[i + 1]))
      ++i;
    else if (unicode::is_surrogate(c))
      whole = false;
  }
  std::string native = to_utf8(name);
  if (whole && fileio::names_a_file_whole(native)) return native;
  throw ComError(CTL_E_BADFILENAME, u"Bad file name: " + from_utf8(fileio::shown_name(native)));
}

std::u16string from_utf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  const std::size_t n = s.size();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  while (i < n) {
    const char32_t c = unicode::next_utf8(p, i, n);
    if (c <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(unicode::lead_of(c));
      out.push_back(unicode::trail_of(c));
    }
  }
  return out;
}

}  // namespace ole
