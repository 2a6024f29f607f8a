// Fuzzes IDispatch::Invoke on the control object a container gets from the class factory:
// a sequence of calls with member ids (declared ones mostly, any 32-bit value sometimes),
// any flags, and argument lists of any automation type, by value or by reference, with
// or without named arguments. Every call must return S_OK or a failure code, fill the
// result and EXCEPINFO only as documented, and leak nothing (the leak checker runs at exit).
//
// Strings never hold '/', and the process works in a folder of its own, so a file name
// that reaches LoadFile or SaveFile can only name a file in that folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "adapters/box_adapter.h"
#include "adapters/common_dialog_adapter.h"
#include "interface/scrivora_object.h"
#include "interface/surface.h"
#include "platform/ole/abi.h"
#include "platform/ole/variant.h"
#include "platform/ui/forms_headless.h"
#include "platform/ui/headless_script.h"

namespace {

using namespace ole;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool done() const { return p_ == end_; }
  std::uint8_t byte() { return p_ == end_ ? 0 : *p_++; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }
  double r8() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
    double d;
    __builtin_memcpy(&d, &bits, sizeof d);
    return d;
  }
  // A length byte, then that many characters; some bytes stand for whole RTF pieces so
  // that documents are reached quickly.
  std::u16string text() {
    static constexpr const char16_t* pieces[] = {
        u"{\\rtf1\\ansi ", u"}",        u"\\par ",
        u"\\b ",           u"\\u8364?", u"{\\fonttbl{\\f0 Arial;}}",
        u"\r\n",           u"\xd800",   u"\xdc00",
        u"\\bin4 ",        u"{\\*\\x ", u"\\'e9"};
    std::u16string s;
    for (int n = byte() % 48; n > 0 && !done(); --n) {
      const std::uint8_t c = byte();
      if (c >= 0xf0)
        s += pieces[(c - 0xf0) % std::size(pieces)];
      else if (c != '/')
        s += static_cast<char16_t>(c);
    }
    return s;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// Argument storage that outlives the call: by-value variants and the targets of
// by-reference ones.
struct Arguments {
  std::vector<Variant> owned;  // by-value arguments and targets of VT_BYREF|VT_VARIANT
  std::vector<LONG> longs;
  std::vector<SHORT> shorts;
  std::vector<VARIANT_BOOL> bools;
  std::vector<double> doubles;
  std::vector<BSTR> strings;
  std::vector<VARIANT> raw;
  ~Arguments() {
    for (BSTR s : strings) SysFreeString(s);
  }
};

Variant value(Input& in, IDispatch* self) {
  switch (in.byte() % 14) {
    case 0:
      return Variant();
    case 1:
      return Variant::null();
    case 2:
      return Variant::from_i2(static_cast<SHORT>(in.u32()));
    case 3:
      return Variant::from_i4(static_cast<LONG>(in.u32()));
    case 4:
      return Variant::from_r4(static_cast<float>(in.r8()));
    case 5:
      return Variant::from_r8(in.r8());
    case 6:
      return Variant::from_bool_raw(static_cast<VARIANT_BOOL>(in.u32()));
    case 7:
      return Variant::from_cy(CY{static_cast<std::int64_t>(in.u32()) << 8});
    case 8:
      return Variant::from_error(static_cast<SCODE>(in.u32()));
    case 9:
      return Variant::from_dispatch(in.byte() & 1 ? self : nullptr);
    case 10:
      return Variant::from_unknown(in.byte() & 1 ? self : nullptr);
    case 11: {
      VARIANT v{};
      v.vt = VT_DATE;
      v.date = in.r8();
      return Variant::attach(v);
    }
    case 12: {
      VARIANT v{};
      v.vt = VT_UI1;
      v.bVal = in.byte();
      return Variant::attach(v);
    }
    default:
      return Variant::from_string(in.text());
  }
}

VARIANT argument(Input& in, Arguments& args, IDispatch* self) {
  // Reserve so that pointers into the vectors stay valid while the list is built.
  VARIANT v{};
  switch (in.byte() % 6) {
    case 0:
      v.vt = VT_BYREF | VT_I4;
      v.plVal = &args.longs.emplace_back(static_cast<LONG>(in.u32()));
      return v;
    case 1:
      v.vt = VT_BYREF | VT_I2;
      v.piVal = &args.shorts.emplace_back(static_cast<SHORT>(in.u32()));
      return v;
    case 2:
      v.vt = VT_BYREF | VT_BOOL;
      v.pboolVal = &args.bools.emplace_back(in.byte() & 1 ? -1 : 0);
      return v;
    case 3: {
      v.vt = VT_BYREF | VT_BSTR;
      const std::u16string s = in.text();
      args.strings.push_back(SysAllocStringLen(s.data(), static_cast<UINT>(s.size())));
      v.pbstrVal = &args.strings.back();
      return v;
    }
    case 4:
      v.vt = VT_BYREF | VT_VARIANT;
      v.pvarVal = args.owned.emplace_back(value(in, self)).get();
      return v;
    default:
      return args.owned.emplace_back(value(in, self)).raw();
  }
}

void call(Input& in, IDispatch* control) {
  const auto funcs = kelvane::scrivora_interface().funcs;
  const std::uint8_t pick = in.byte();
  const DISPID id = pick < 0xf0   ? funcs[pick % funcs.size()].id
                    : pick < 0xf8 ? static_cast<DISPID>(in.u32())
                                  : static_cast<DISPID>(pick - 0xfc);  // -4 .. 3
  const std::uint8_t f = in.byte();
  const WORD flags = f & 0x80 ? static_cast<WORD>(in.u32()) : static_cast<WORD>(f & 0x0f);
  const int count = in.byte() % 7;

  Arguments args;
  args.owned.reserve(count);
  args.longs.reserve(count);
  args.shorts.reserve(count);
  args.bools.reserve(count);
  args.strings.reserve(count);
  for (int i = 0; i < count; ++i) args.raw.push_back(argument(in, args, control));

  const std::uint8_t named_mode = in.byte() % 4;
  std::vector<DISPID> named;
  if (named_mode == 1 && count > 0) named.push_back(DISPID_PROPERTYPUT);
  if (named_mode == 2)
    for (int i = 0, n = in.byte() % (count + 1); i < n; ++i)
      named.push_back(static_cast<DISPID>(in.byte() % 8) - 4);
  DISPPARAMS params{args.raw.data(), named.empty() ? nullptr : named.data(),
                    static_cast<UINT>(count), static_cast<UINT>(named.size())};

  const std::uint8_t outs = in.byte();
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO info{};
  UINT arg_err = 0xffffffffu;
  const HRESULT hr =
      control->Invoke(id, GUID_NULL, LCID_ENGLISH_US, flags, outs & 4 ? nullptr : &params,
                      outs & 1 ? &result : nullptr, outs & 2 ? &info : nullptr, &arg_err);

  // Success is S_OK only; a failure carries the failure bit.
  if (hr != S_OK && hr >= 0) std::abort();
  if (hr < 0 && result.vt != VT_EMPTY) std::abort();
  if (hr == DISP_E_EXCEPTION && (outs & 2) && !info.bstrDescription && !info.scode && !info.wCode)
    std::abort();
  if (hr != DISP_E_EXCEPTION && (info.bstrDescription || info.bstrSource || info.bstrHelpFile))
    std::abort();
  // An argument error, where one is named, names an argument that was passed.
  if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && arg_err != 0xffffffffu &&
      arg_err >= params.cArgs)
    std::abort();
  VariantClear(&result);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
}

}  // namespace

// fontconfig keeps part of the configuration it loads (for ShowSetFont's font list) for
// the life of the process; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("scrivora-fuzz-invoke-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  {
    ComPtr<IUnknown> object = kelvane::ScrivoraObject::create(adapters::make_rich_text_box(),
                                                              adapters::make_common_dialog());
    ComPtr<IDispatch> control = object.query<IDispatch>(IID_IDispatch);
    if (!control) std::abort();
    for (int calls = 0; calls < 24 && !in.done(); ++calls) call(in, control.get());
  }
  kelvane::ScrivoraObject::bury_released();
  if (kelvane::ScrivoraObject::live_objects() != 0) std::abort();
  // The headless backend's record of the dialogs shown is for tests; emptying it keeps the
  // heap small, which keeps the leak checker fast.
  ui::headless::clear_shown();
  ui::headless_forms().clear();
  // Files the calls saved stay in this process's folder; keep it small.
  static unsigned runs = 0;
  if (++runs % 4096 == 0)
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::remove_all(entry.path());
  return 0;
}
