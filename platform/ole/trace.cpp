// The trace channels: SCRIVORA_TRACE parsed once, lines written whole with one write.
#include "platform/ole/trace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace ole {

namespace trace_detail {
// Holds the set of channels that are on and writes their lines. It starts without the Read bit, so
// the first trace_on calls read_channels, which parses SCRIVORA_TRACE. set_trace_channels stores a
// list the same way, and as parse always sets Read, the variable is not consulted afterwards.
// trace_write does not test the channel; its callers do.
std::uint32_t channels = 0;
}

namespace {

struct ChannelName {
  TraceChannel channel;
  std::string_view name;
};
constexpr ChannelName channel_names[] = {{TraceChannel::Resume, "resume"},
                                         {TraceChannel::Registry, "registry"},
                                         {TraceChannel::Loader, "loader"},
                                         {TraceChannel::Ui, "ui"},
                                         {TraceChannel::Host, "host"}};

std::uint32_t parse(std::string_view list) {
  std::uint32_t bits = trace_detail::Read;
  while (!list.empty()) {
    // Unknown words, and the empty ones between two separators, match no channel. "resume,loader"
    // sets bits 0 and 2, which with Read gives 0x80000005.
    const std::size_t end = list.find_first_of(",: ");
    const std::string_view word = list.substr(0, end);
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    for (const ChannelName& c : channel_names)
      if (word == c.name || word == "all") bits |= 1u << static_cast<unsigned>(c.channel);
  }
  return bits;
}

}  // namespace

std::uint32_t trace_detail::read_channels() noexcept {
  const char* wanted = std::getenv("SCRIVORA_TRACE");
  const std::uint32_t bits = parse(wanted ? wanted : "");
  // Relaxed order is enough, since the word guards no other data.
  __atomic_store_n(&channels, bits, __ATOMIC_RELAXED);
  return bits;
}

void set_trace_channels(std::string_view list) noexcept {
  __atomic_store_n(&trace_detail::channels, parse(list), __ATOMIC_RELAXED);
}

void trace_write(TraceChannel channel, std::string_view message) noexcept {
  std::string_view name = "?";
  for (const ChannelName& c : channel_names)
    if (c.channel == channel) name = c.name;
  try {
    std::string line = "scrivora[" + std::string(name) + "]: " + std::string(message) + "\n";
    // One write per line, so lines of several threads or processes do not interleave.
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
      const ssize_t n = ::write(STDERR_FILENO, p, left);
      // A failed write drops the rest of the line.
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  } catch (...) {
  }
}

std::string hresult_text(HRESULT code) {
  // The text takes 10 characters and its ending NUL.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
  return buf;
}

}  // namespace ole
