// The resume-next rule of the public methods: a step that fails is skipped and the next
// one runs; a test whose condition fails to evaluate counts as true; no failure ever
// reaches the caller. These two helpers are the only places that swallow errors, and each
// swallowed failure is told on the trace channel "resume" (SCRIVORA_TRACE=resume) with the
// method and line of the step and the error.
#pragma once

#include <utility>

namespace scrivora {

enum class Swallowed : unsigned char { Step, Condition };

// Where a step is: filled in at the caller by the compiler's builtins (default arguments).
struct StepLocation {
  const char* file;
  int line;
  const char* function;
};

// Traces the exception being handled; called only from inside a catch block.
void trace_swallowed(Swallowed what, const StepLocation& where) noexcept;

// Runs one step; any failure is swallowed.
template <class Step>
void resume_next(Step&& step, const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                 const char* function = __builtin_FUNCTION()) noexcept {
  try {
    std::forward<Step>(step)();
  } catch (...) {
    trace_swallowed(Swallowed::Step, {file, line, function});
  }
}

// Evaluates a condition; one that fails to evaluate counts as true.
template <class Condition>
bool resume_next_test(Condition&& condition, const char* file = __builtin_FILE(),
                      int line = __builtin_LINE(),
                      const char* function = __builtin_FUNCTION()) noexcept {
  try {
    return static_cast<bool>(std::forward<Condition>(condition)());
  } catch (...) {
    trace_swallowed(Swallowed::Condition, {file, line, function});
    return true;
  }
}

}  // namespace scrivora
