// The ICU functions the reader calls, loading ICU the first time one is called. Most
// documents need no code page but Windows-1252, which the reader decodes itself, and
// loading ICU at start-up costs more than converting a small document; so the converter is
// not linked with ICU, and these stand in for the functions it would bind to.
// Without ICU a converter cannot be opened, and the reader falls back to Windows-1252.
#include <dlfcn.h>
#include <unicode/ucnv.h>

#define SCRIVORA_STRING(x) #x
#define SCRIVORA_NAME_OF(x) SCRIVORA_STRING(x)

namespace {

// The library whose functions the headers name (ICU's names carry its major version).
constexpr const char* kLibrary = "libicuuc.so." SCRIVORA_NAME_OF(U_ICU_VERSION_MAJOR_NUM);

void* icu() {
  static void* const handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename Function>
Function* resolve(const char* name) {
  void* library = icu();
  return library ? reinterpret_cast<Function*>(::dlsym(library, name)) : nullptr;
}

// ICU's own `function`, looked up once. The headers rename every entry point to its
// versioned name (ucnv_open to ucnv_open_72), which is both the name defined below and the
// name SCRIVORA_NAME_OF spells for the lookup.
#define SCRIVORA_ICU(function) resolve<decltype(function)>(SCRIVORA_NAME_OF(function))

}  // namespace

U_CAPI UConverter* U_EXPORT2 ucnv_open(const char* name, UErrorCode* status) {
  static auto* const icu_open = SCRIVORA_ICU(ucnv_open);
  if (icu_open) return icu_open(name, status);
  if (U_SUCCESS(*status)) *status = U_FILE_ACCESS_ERROR;
  return nullptr;
}

U_CAPI void U_EXPORT2 ucnv_close(UConverter* converter) {
  static auto* const icu_close = SCRIVORA_ICU(ucnv_close);
  if (icu_close) icu_close(converter);
}

U_CAPI void U_EXPORT2 ucnv_reset(UConverter* converter) {
  static auto* const icu_reset = SCRIVORA_ICU(ucnv_reset);
  if (icu_reset) icu_reset(converter);
}

U_CAPI int32_t U_EXPORT2 ucnv_toUChars(UConverter* converter, UChar* dest, int32_t capacity,
                                       const char* src, int32_t length, UErrorCode* status) {
  // Only a converter that ucnv_open gave calls this, so ICU is loaded.
  static auto* const icu_to_uchars = SCRIVORA_ICU(ucnv_toUChars);
  return icu_to_uchars(converter, dest, capacity, src, length, status);
}
