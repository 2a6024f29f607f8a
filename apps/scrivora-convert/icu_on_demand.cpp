// The ICU functions the reader calls, loading ICU the first time one is called. Most
// documents need no code page but Windows-1252, which the reader decodes itself, and
// loading ICU at start-up costs more than converting a small document; so the converter is
// not linked with ICU, and these stand in for the functions it would bind to.
// Without ICU a converter cannot be opened, and the reader falls back to Windows-1252.
#include <dlfcn.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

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

// The functions below take a converter that ucnv_open gave (ucnv_cbToUWriteUChars is
// called from a callback that ICU calls), so ICU is loaded.
U_CAPI int32_t U_EXPORT2 ucnv_toUChars(UConverter* converter, UChar* dest, int32_t capacity,
                                       const char* src, int32_t length, UErrorCode* status) {
  static auto* const icu_to_uchars = SCRIVORA_ICU(ucnv_toUChars);
  return icu_to_uchars(converter, dest, capacity, src, length, status);
}

U_CAPI void U_EXPORT2 ucnv_setToUCallBack(UConverter* converter, UConverterToUCallback action,
                                          const void* context, UConverterToUCallback* old_action,
                                          const void** old_context, UErrorCode* status) {
  static auto* const icu_set_to_u_callback = SCRIVORA_ICU(ucnv_setToUCallBack);
  icu_set_to_u_callback(converter, action, context, old_action, old_context, status);
}

U_CAPI int8_t U_EXPORT2 ucnv_getMaxCharSize(const UConverter* converter) {
  static auto* const icu_get_max_char_size = SCRIVORA_ICU(ucnv_getMaxCharSize);
  return icu_get_max_char_size(converter);
}

U_CAPI void U_EXPORT2 ucnv_cbToUWriteUChars(UConverterToUnicodeArgs* args, const UChar* source,
                                            int32_t length, int32_t offset_index,
                                            UErrorCode* status) {
  static auto* const icu_write_uchars = SCRIVORA_ICU(ucnv_cbToUWriteUChars);
  icu_write_uchars(args, source, length, offset_index, status);
}
