// The stream form: "SCRV", a version, the number of entries, then each entry as its name
// (length and UTF-16 units), its type tag and its value, all little-endian. A font is
// tag 0xF0 followed by a nested bag with the font object's own properties.
// The system's headers (and their macros) come after every other header of the project.
// clang-format off
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "platform/font/font.h"
#include "platform/ole/com_ptr.h"
#include "platform/inplace/stream_bag.h"
// clang-format on

namespace inplace {
namespace {

// Keeps a control's properties in memory as named variants and moves them to and from a stream. A
// control fills the bag through Write and gets values back through Read, while save and load carry
// the whole bag to and from an IStream. A font is held as a nested bag that the font object fills
// and reads through its own persistence. Saving and measuring run the same writing code, so size
// gives exactly the bytes that save produces. What write_entries puts out and what the inner load
// accepts must change together.
constexpr char Magic[4] = {'S', 'C', 'R', 'V'};
constexpr std::uint32_t FormatVersion = 1;
// Shares the tag field with the VARTYPE values, so it must differ from every type that
// write_entries and load handle.
constexpr VARTYPE FontTag = 0xF0;
constexpr std::uint32_t MaxNameLength = 256;
constexpr std::uint32_t MaxEntries = 4096;
// Comes to 1,073,741,823 units, whose size in bytes, 2,147,483,646, still fits the 32-bit byte
// counts used for stream calls.
constexpr std::uint32_t MaxStringUnits = 0x7FFFFFFFu / 2;
constexpr std::uint32_t Chunk = 1 << 20;  // units read at a time

struct Writer {
  IStream* stream;
  // The first failure sticks: later calls write nothing more, so callers need to check the result
  // only once, at the end.
  HRESULT result = S_OK;
  ULONGLONG counted = 0;
  void bytes(const void* data, ULONG size) {
    // Counted before the early return, so a Writer without a stream still adds up the full size.
    counted += size;
    if (!stream || FAILED(result) || size == 0) return;
    ULONG written = 0;
    result = stream->Write(data, size, &written);
    // A stream may report success after taking fewer bytes than asked, and that is turned into an
    // error here.
    if (SUCCEEDED(result) && written != size) result = STG_E_MEDIUMFULL;
  }
  template <class T>
  void value(T v) {
    // Writes the value's bytes as they lie in memory, so T has to be a plain type of fixed size.
    bytes(&v, sizeof v);
  }
  void text(const wchar_t* s, std::uint32_t units) {
    // The length goes first and no terminating zero follows, so zeros inside a string survive.
    value(units);
    bytes(s, units * sizeof(wchar_t));
  }
};

struct Reader {
  IStream* stream;
  HRESULT bytes(void* data, ULONG size) {
    if (size == 0) return S_OK;
    ULONG read = 0;
    const HRESULT h = stream->Read(data, size, &read);
    if (FAILED(h)) return h;
    return read == size ? S_OK : STG_E_READFAULT;
  }
  template <class T>
  HRESULT value(T& v) {
    return bytes(&v, sizeof v);
  }
  // A string of at most `limit` units, read in chunks so a damaged length cannot make
  // it allocate more than the stream gives.
  HRESULT text(std::wstring& out, std::uint32_t limit) {
    std::uint32_t units = 0;
    if (HRESULT h = value(units); FAILED(h)) return h;
    if (units > limit) return STG_E_DOCFILECORRUPT;
    out.clear();
    while (units > 0) {
      // With 2,500,000 units the reads are 1,048,576, 1,048,576 and 402,848 units. A stream that
      // ends early fails in bytes before the next resize.
      const std::uint32_t n = std::min(units, Chunk);
      const std::size_t at = out.size();
      out.resize(at + n);
      if (HRESULT h = bytes(out.data() + at, n * sizeof(wchar_t)); FAILED(h)) return h;
      units -= n;
    }
    return S_OK;
  }
};

}  // namespace

// Writes the count and the entries without magic or version, which is why a nested font bag can
// use it too. A bag with one VT_I4 named "Tab" takes 4 bytes for the count, 4 + 6 for the name, 2
// for the tag and 4 for the value; save puts 8 bytes in front, 28 in all.
template <class W>
void MemoryBag::write_entries(W& w) const {
  w.value(std::uint32_t(entries_.size()));
  for (const Entry& e : entries_) {
    w.text(e.name.data(), std::uint32_t(e.name.size()));
    if (e.font) {
      w.value(FontTag);
      e.font->write_entries(w);
      continue;
    }
    const VARIANT& v = e.value;
    w.value(VARTYPE(v.vt));
    switch (v.vt) {
      case VT_I2:
        w.value(v.iVal);
        break;
      case VT_BOOL:
        w.value(v.boolVal);
        break;
      case VT_I4:
        w.value(v.lVal);
        break;
      case VT_R4:
        w.value(v.fltVal);
        break;
      case VT_R8:
        w.value(v.dblVal);
        break;
      case VT_CY:
        w.value(v.cyVal.int64);
        break;
      case VT_BSTR:
        // A null BSTR has length 0 and is written like an empty string, so it comes back as an
        // empty string and not as null.
        w.text(v.bstrVal ? v.bstrVal : L"", SysStringLen(v.bstrVal));
        break;
      // VT_EMPTY ends up here: its tag alone is the whole value.
      default:
        break;
    }
  }
}

MemoryBag::~MemoryBag() {
  // VARIANT has no destructor, so strings must be freed by hand; nested font bags go with their
  // unique_ptr.
  for (Entry& e : entries_) VariantClear(&e.value);
}

// Hands out the pointer without counting a reference: whoever owns the bag decides how long it
// lives.
HRESULT MemoryBag::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPropertyBag)) return E_NOINTERFACE;
  *ppv = static_cast<IPropertyBag*>(this);
  return S_OK;
}

// Ignores case and returns the first match, so "font" finds "Font".
MemoryBag::Entry* MemoryBag::find(LPCOLESTR name) {
  for (Entry& e : entries_)
    if (CompareStringOrdinal(e.name.c_str(), -1, name, -1, TRUE) == CSTR_EQUAL) return &e;
  return nullptr;
}

HRESULT MemoryBag::Read(LPCOLESTR name, VARIANT* var, IErrorLog*) {
  if (!name || !var) return E_POINTER;
  Entry* e = find(name);
  // The usual answer for a missing property, which lets the reading object keep its default.
  if (!e) return E_INVALIDARG;
  if (e->font) {
    // A new font object that loads the stored properties through its own persistence.
    ole::ComPtr<ole::IFontDisp> font = font::make_font(font::FontDesc{});
    if (!font) return E_OUTOFMEMORY;
    IPersistPropertyBag* persist = nullptr;
    auto* object = reinterpret_cast<IUnknown*>(font.get());
    if (FAILED(
            object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist))) ||
        !persist)
      return E_FAIL;
    const HRESULT h = persist->Load(e->font.get(), nullptr);
    persist->Release();
    if (FAILED(h)) return h;
    // Cleared only once the font has loaded, so a failure above leaves the caller's variant as it
    // was.
    VariantClear(var);
    var->vt = VT_DISPATCH;
    var->pdispVal = reinterpret_cast<IDispatch*>(font.get());
    // This reference is the caller's; the ComPtr gives up its own on return.
    var->pdispVal->AddRef();
    return S_OK;
  }
  // The incoming type is the request: VT_EMPTY gets the stored type, anything else a conversion,
  // so a stored VT_I4 of 7 asked for as VT_BSTR gives "7".
  if (var->vt == VT_EMPTY) return VariantCopy(var, &e->value);
  // Has to be saved before VariantClear, which resets the type to VT_EMPTY.
  const VARTYPE wanted = var->vt;
  VariantClear(var);
  return VariantChangeType(var, &e->value, 0, wanted);
}

HRESULT MemoryBag::Write(LPCOLESTR name, VARIANT* var) {
  if (!name || !var) return E_POINTER;
  if (wcslen(name) >= MaxNameLength) return E_INVALIDARG;
  Entry made;
  made.name = name;
  VARIANT value;
  VariantInit(&value);
  // Follows VT_BYREF and makes an own copy, so the bag never depends on the caller's storage.
  if (HRESULT h = VariantCopyInd(&value, var); FAILED(h)) return h;
  if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
    // Only fonts are stored as objects; they save themselves into a nested bag.
    IUnknown* object = value.vt == VT_DISPATCH ? value.pdispVal : value.punkVal;
    IFontDisp* is_font = nullptr;
    IPersistPropertyBag* persist = nullptr;
    HRESULT h = object ? object->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(&is_font))
                       : E_POINTER;
    if (SUCCEEDED(h)) {
      // The query only tests that the object is a font; the copy in value keeps it alive until the
      // clear below.
      is_font->Release();
      h = object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist));
    }
    if (SUCCEEDED(h)) {
      made.font = std::make_unique<MemoryBag>();
      // The last TRUE asks for all properties, not only changed ones, so the nested bag is
      // complete.
      h = persist->Save(made.font.get(), TRUE, TRUE);
      persist->Release();
    }
    VariantClear(&value);
    if (FAILED(h)) return h == E_NOINTERFACE ? E_INVALIDARG : h;
  } else {
    switch (value.vt) {
      case VT_EMPTY:
      case VT_I2:
      case VT_I4:
      case VT_R4:
      case VT_R8:
      case VT_CY:
      case VT_BOOL:
      case VT_BSTR:
        break;
      default:
        // Anything else is kept as its text.
        if (HRESULT h = VariantChangeType(&value, &value, 0, VT_BSTR); FAILED(h)) {
          VariantClear(&value);
          return h;
        }
    }
    made.value = value;
  }
  if (Entry* old = find(name)) {
    // Frees the old value before the assignment overwrites it. The entry keeps its place but takes
    // the new spelling of the name, and made's variant passes over as a plain copy, so it must not
    // be cleared afterwards.
    VariantClear(&old->value);
    *old = std::move(made);
  } else {
    // Only a new name can hit the limit; replacing an entry works in a full bag. The limit also
    // keeps the count within what load accepts.
    if (entries_.size() >= MaxEntries) {
      VariantClear(&made.value);
      return E_OUTOFMEMORY;
    }
    entries_.push_back(std::move(made));
  }
  return S_OK;
}

HRESULT MemoryBag::save(IStream* stream) const {
  if (!stream) return E_POINTER;
  Writer w{stream};
  w.bytes(Magic, sizeof Magic);
  w.value(FormatVersion);
  write_entries(w);
  return w.result;
}

ULONGLONG MemoryBag::size() const {
  Writer w{nullptr};
  w.bytes(Magic, sizeof Magic);
  w.value(FormatVersion);
  write_entries(w);
  return w.counted;
}

HRESULT MemoryBag::load(IStream* stream) {
  if (!stream) return E_POINTER;
  Reader r{stream};
  char magic[4] = {};
  std::uint32_t version = 0;
  if (HRESULT h = r.bytes(magic, sizeof magic); FAILED(h)) return h;
  if (std::memcmp(magic, Magic, sizeof Magic) != 0) return STG_E_DOCFILECORRUPT;
  if (HRESULT h = r.value(version); FAILED(h)) return h;
  if (version != FormatVersion) return STG_E_OLDFORMAT;
  // The inner load makes its own Reader, which continues at the right place because the position
  // is kept by the stream.
  return load(stream, 0);
}

// Appends to what the bag already holds, and entries read before a failure stay in it.
HRESULT MemoryBag::load(IStream* stream, int depth) {
  Reader r{stream};
  std::uint32_t count = 0;
  if (HRESULT h = r.value(count); FAILED(h)) return h;
  if (count > MaxEntries) return STG_E_DOCFILECORRUPT;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::wstring name;
    VARTYPE tag = 0;
    if (HRESULT h = r.text(name, MaxNameLength); FAILED(h)) return h;
    if (HRESULT h = r.value(tag); FAILED(h)) return h;
    VARIANT v;
    VariantInit(&v);
    HRESULT h = S_OK;
    std::unique_ptr<MemoryBag> nested;
    switch (tag) {
      case VT_EMPTY:
        break;
      case VT_I2:
        v.vt = VT_I2;
        h = r.value(v.iVal);
        break;
      case VT_BOOL:
        v.vt = VT_BOOL;
        h = r.value(v.boolVal);
        break;
      case VT_I4:
        v.vt = VT_I4;
        h = r.value(v.lVal);
        break;
      case VT_R4:
        v.vt = VT_R4;
        h = r.value(v.fltVal);
        break;
      case VT_R8:
        v.vt = VT_R8;
        h = r.value(v.dblVal);
        break;
      case VT_CY:
        v.vt = VT_CY;
        h = r.value(v.cyVal.int64);
        break;
      case VT_BSTR: {
        std::wstring text;
        h = r.text(text, MaxStringUnits);
        if (SUCCEEDED(h)) {
          v.vt = VT_BSTR;
          v.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
          // The type is already VT_BSTR with a null string here, which VariantClear below accepts.
          if (!v.bstrVal) h = E_OUTOFMEMORY;
        }
        break;
      }
      case FontTag:
        // A font's properties are plain values: no nesting below it.
        if (depth > 0) return STG_E_DOCFILECORRUPT;
        nested = std::make_unique<MemoryBag>();
        h = nested->load(stream, depth + 1);
        break;
      default:
        return STG_E_DOCFILECORRUPT;
    }
    if (FAILED(h)) {
      VariantClear(&v);
      return h;
    }
    Entry e;
    e.name = std::move(name);
    e.value = v;
    e.font = std::move(nested);
    entries_.push_back(std::move(e));
  }
  return S_OK;
}

}  // namespace inplace
