// Objects held once per thread that uses the library (the forms, the font hand-off, the
// headless forms' script): made on first use, destroyed when the thread ends.
#pragma once

#include <memory>

#if defined(_WIN32)
#include <pthread.h>
#endif

namespace ole {

// The calling thread's object of the call site: `make()` (returning a new T) makes it.
// Each call site is its own object, so one accessor function should hold each.
template <class T, class Make>
T& per_thread(Make make) {
#if defined(_WIN32)
  // mingw-w64 emulates thread-local storage and frees a thread's storage before the
  // destructors of its thread_local objects run, so those would read freed memory when a
  // thread other than the first ends. The object lives on the heap instead, found by a key
  // whose destructor gets its pointer.
  static const pthread_key_t key = [] {
    pthread_key_t k{};
    pthread_key_create(&k, [](void* object) { delete static_cast<T*>(object); });
    return k;
  }();
  void* object = pthread_getspecific(key);
  if (!object) {
    object = make();
    pthread_setspecific(key, object);
  }
  return *static_cast<T*>(object);
#else
  thread_local std::unique_ptr<T> object(make());
  return *object;
#endif
}

}  // namespace ole
