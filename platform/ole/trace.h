// Trace channels: what the system does quietly, written to standard error when the
// channel is switched on, so a host developer can see why a call did nothing.
//
//   SCRIVORA_TRACE=resume,registry,loader,ui   (or "all"; read once, at the first use)
//
// resume    a step of a resume-next method that failed and was skipped, and why
// registry  the registry files a lookup read
// loader    the class loader: libraries opened, classes asked for, their HRESULTs
// ui        the dialogs' scripted answers in headless runs
// host      the calls a container of the platform makes on the in-place control
//
// Off, a trace point costs one load and a test; its message is built only when it is on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ole/abi.h"

namespace ole {

enum class TraceChannel : std::uint8_t { Resume, Registry, Loader, Ui, Host };

namespace trace_detail {
// Bit per channel, plus the "read" bit once SCRIVORA_TRACE has been read.
SCRIVORA_OLE_API extern std::uint32_t channels;
inline constexpr std::uint32_t Read = 1u << 31;
SCRIVORA_OLE_API std::uint32_t read_channels() noexcept;
}  // namespace trace_detail

inline bool trace_on(TraceChannel channel) noexcept {
  std::uint32_t bits = __atomic_load_n(&trace_detail::channels, __ATOMIC_RELAXED);
  if (!(bits & trace_detail::Read)) bits = trace_detail::read_channels();
  return bits & (1u << static_cast<unsigned>(channel));
}

// Writes "scrivora[channel]: message" as one line to standard error.
SCRIVORA_OLE_API void trace_write(TraceChannel channel, std::string_view message) noexcept;

// Sets the channels as SCRIVORA_TRACE would ("resume,loader", "all", "" for none), for
// hosts that choose them in code and for tests.
SCRIVORA_OLE_API void set_trace_channels(std::string_view list) noexcept;

// An HRESULT as text: "0x800A0035".
SCRIVORA_OLE_API std::string hresult_text(HRESULT code);

// Writes the message `make()` builds when the channel is on.
template <class Make>
void trace(TraceChannel channel, Make&& make) noexcept {
  if (!trace_on(channel)) return;
  try {
    trace_write(channel, make());
  } catch (...) {
  }
}

}  // namespace ole
