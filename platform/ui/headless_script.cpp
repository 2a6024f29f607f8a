// The headless script's queues and the record of what was shown.
#include "platform/ui/headless_script.h"

#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>

namespace ui::headless {

namespace {

// Holds, for the whole process, queues of scripted answers by kind and a bounded list of what was
// shown. The script named by the environment variable is read lazily, on the first call that needs
// answers, and a script loaded explicitly takes its place. Functions that change this state take
// the mutex first; the helpers taking a ScriptState rely on their caller holding it.
struct ScriptState {
  std::mutex mutex;
  bool environment_read = false;
  bool loaded = false;
  std::map<std::string, std::deque<nlohmann::json>, std::less<>> queues;
  std::vector<Shown> shown;
};

ScriptState& state() {
  static ScriptState s;
  return s;
}

// Fills `queues` from the file; on failure returns the reason and leaves them alone.
std::optional<std::string> parse_script(
    const std::string& path,
    std::map<std::string, std::deque<nlohmann::json>, std::less<>>& queues) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be opened";
  // With exceptions off, a syntax error yields a discarded value, tested next.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return "is not valid JSON";
  if (!doc.is_object()) return "is not a JSON object";
  // Built aside, so {"forms": [], "file_dialogs": 3} fails as a whole and does not leave half a
  // script behind.
  std::map<std::string, std::deque<nlohmann::json>, std::less<>> parsed;
  for (auto& [kind, answers] : doc.items()) {
    if (!answers.is_array()) return "\"" + kind + "\" is not a list";
    auto& queue = parsed[kind];
    for (auto& a : answers) queue.push_back(a);
  }
  queues = std::move(parsed);
  return std::nullopt;
}

bool load_locked(ScriptState& s, const std::string& path) {
  // Earlier answers go even if the new file then fails to load.
  s.queues.clear();
  s.loaded = false;
  if (auto failure = parse_script(path, s.queues)) {
    std::cerr << "scrivora: the UI script " << path << " " << *failure
              << "; continuing without it\n";
    return false;
  }
  s.loaded = true;
  return true;
}

void read_environment(ScriptState& s) {
  if (s.environment_read) return;
  // Set before loading, so a bad file is reported once and not retried on every call.
  s.environment_read = true;
  const char* path = std::getenv(kScriptVariable);
  if (path && *path) load_locked(s, path);
}

}  // namespace

std::optional<nlohmann::json> next(std::string_view kind) {
  ScriptState& s = state();
  std::lock_guard lock(s.mutex);
  read_environment(s);
  auto it = s.queues.find(kind);
  if (it == s.queues.end() || it->second.empty()) return std::nullopt;
  nlohmann::json answer = std::move(it->second.front());
  it->second.pop_front();
  return answer;
}

void push(std::string_view kind, nlohmann::json answer) {
  ScriptState& s = state();
  std::lock_guard lock(s.mutex);
  // Must come before the push: loading the environment's script clears the queues and would
  // discard this answer.
  read_environment(s);
  s.queues[std::string(kind)].push_back(std::move(answer));
}

void reset() {
  ScriptState& s = state();
  std::lock_guard lock(s.mutex);
  // Counts the environment as read, so its script does not come back after a reset.
  s.environment_read = true;
  s.loaded = false;
  s.queues.clear();
  s.shown.clear();
}

void reload_environment() {
  ScriptState& s = state();
  std::lock_guard lock(s.mutex);
  // The file is not read here but on the next call that needs the script.
  s.environment_read = false;
  s.loaded = false;
  s.queues.clear();
  s.shown.clear();
}

bool load_script(const std::string& path) {
  ScriptState& s = state();
  std::lock_guard lock(s.mutex);
  // Keeps a later call from replacing this script with the environment's.
  s.environment_read = true;
  return load_locked(s, path);
}

bool script_loaded() {
  ScriptState& s = state();
  std::lock_guard lock(s.mutex);
  read_environment(s);
  return s.loaded;
}

void record(std::string_view kind, nlohmann::json what) {
  ScriptState& s = state();
  std::lock_guard lock(s.mutex);
  // At the limit the oldest showing makes room for the new one.
  if (s.shown.size() >= MaxShown) s.shown.erase(s.shown.begin());
  s.shown.push_back({std::string(kind), std::move(what)});
}

const std::vector<Shown>& shown() {
  return state().shown;
}

void clear_shown() {
  ScriptState& s = state();
  std::lock_guard lock(s.mutex);
  s.shown.clear();
}

}  // namespace ui::headless
