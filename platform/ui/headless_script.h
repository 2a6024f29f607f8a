// The headless script: queued answers for modal showings, and a record of what was
// shown. The environment variable SCRIVORA_UI_SCRIPT may name a JSON file such as
//   {"file_dialogs": [{"pick": "/tmp/a.rtf"}, {"cancel": true}],
//    "forms": [[{"click": "cbAccept"}]],
//    "message_boxes": ["ok"]}
// read on first use. A file that cannot be read or has the wrong shape is reported on
// standard error, naming its path, and ignored.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::headless {

inline constexpr const char* kScriptVariable = "SCRIVORA_UI_SCRIPT";

// Removes and returns the next answer of a kind ("file_dialogs", "forms",
// "message_boxes"), or nothing when none is queued.
std::optional<nlohmann::json> next(std::string_view kind);
// Queues an answer after those already queued for the kind.
void push(std::string_view kind, nlohmann::json answer);
// Empties every queue and the record. The environment's script is not read again.
void reset();
// Empties every queue and the record, and reads the environment's script again on next
// use, as a fresh process would.
void reload_environment();
// Replaces the queues by the script in `path`; false (and a line on standard error)
// when the file is missing or damaged, leaving the queues empty.
bool load_script(const std::string& path);
// Whether a script file was loaded (from the environment or load_script).
bool script_loaded();

struct Shown {
  std::string kind;
  nlohmann::json what;
};
// The record keeps the most recent MaxShown showings, so that a long-running host on the
// headless backend does not grow without end.
inline constexpr std::size_t MaxShown = 256;
void record(std::string_view kind, nlohmann::json what);
// Valid until the next record or clear_shown; read it on the showing thread.
const std::vector<Shown>& shown();
void clear_shown();

}  // namespace ui::headless
