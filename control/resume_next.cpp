// The trace of a swallowed failure: where the step is and what it raised.
#include "control/resume_next.h"

#include <exception>
#include <string>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/trace.h"

namespace scrivora {

// Rethrows the exception that the caller's catch block is handling to sort it by type, then writes
// one line with the outcome, function, file, line and reason. With no exception in flight, the
// bare throw would end the program.
void trace_swallowed(Swallowed what, const StepLocation& where) noexcept {
  if (!ole::trace_on(ole::TraceChannel::Resume)) return;
  // Building the text can itself throw, for instance when memory runs out; the outer catch drops
  // that, since nothing may leave a noexcept function.
  try {
    std::string why;
    try {
      throw;
    } catch (const ole::ComError& e) {
      why = "error " + std::to_string(e.number()) + " (" + ole::hresult_text(e.code()) + ")";
      if (!e.description().empty()) why += ": " + ole::to_utf8(e.description());
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
      why = "an unknown failure";
    }
    std::string file = where.file ? where.file : "?";
    // Keeps only what follows the last slash: "control/box.cpp" becomes "box.cpp".
    if (const auto slash = file.find_last_of('/'); slash != std::string::npos)
      file.erase(0, slash + 1);
    ole::trace_write(ole::TraceChannel::Resume,
                     std::string(what == Swallowed::Step ? "step skipped" : "condition taken as true") +
                         " in " + (where.function ? where.function : "?") + " (" + file + ":" +
                         std::to_string(where.line) + "): " + why);
  } catch (...) {
  }
}

}  // namespace scrivora
