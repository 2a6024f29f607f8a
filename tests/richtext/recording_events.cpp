// The recording event sink.
#include "tests/richtext/recording_events.h"

#include <algorithm>

namespace richtext_test {

int EventLog::count(const std::string& name) const {
  return static_cast<int>(std::count(log.begin(), log.end(), name));
}

}  // namespace richtext_test
