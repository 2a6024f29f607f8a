// The resume-next rule of the public methods: a step that fails is skipped and the next
// one runs; a test whose condition fails to evaluate counts as true; no failure ever
// reaches the caller. These two helpers are the only places that swallow errors.
#pragma once

#include <utility>

namespace scrivora {

// Runs one step; any failure is swallowed.
template <class Step>
void resume_next(Step&& step) noexcept {
  try {
    std::forward<Step>(step)();
  } catch (...) {
  }
}

// Evaluates a condition; one that fails to evaluate counts as true.
template <class Condition>
bool resume_next_test(Condition&& condition) noexcept {
  try {
    return static_cast<bool>(std::forward<Condition>(condition)());
  } catch (...) {
    return true;
  }
}

}  // namespace scrivora
