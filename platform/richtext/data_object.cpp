// The drag-and-drop data object and its automation members.
#include "platform/richtext/data_object.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/ole/com_error.h"
#include "platform/ole/variant.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

namespace richtext {

namespace {

// Keeps up to three optional formats (text, RTF and a list of files) and offers them to C++ code
// as ClipboardContent and to automation callers through IDispatch. An automation caller turns a
// name into a DISPID with GetIDsOfNames, and Invoke then switches on that number to read or change
// the same fields that make() fills and content() copies out. RTF is held as UTF-16 and changes
// form only where ClipboardContent comes in or goes out; Invoke passes it through as it stands.
enum Member : ole::DISPID { GetData = 1, GetFormat, SetData, Clear, Files, FileCount };

struct MemberRow {
  std::u16string_view name;
  ole::DISPID id;
};
constexpr std::array<MemberRow, 6> kMembers{{{u"GetData", GetData},
                                             {u"GetFormat", GetFormat},
                                             {u"SetData", SetData},
                                             {u"Clear", Clear},
                                             {u"Files", Files},
                                             {u"FileCount", FileCount}}};

// Folds only A-Z, by adding 32 ('G', 71, becomes 'g', 103); any other character must match
// exactly.
bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Positional argument i (0 = first) of an Invoke, or null when left out.
const ole::VARIANT* arg(const ole::DISPPARAMS* p, ole::UINT i) {
  if (!p || i >= p->cArgs) return nullptr;
  // Automation passes arguments last first: with cArgs = 2, argument 0 is rgvarg[1] and argument 1
  // is rgvarg[0].
  const ole::VARIANT* v = &p->rgvarg[p->cArgs - 1 - i];
  // An optional argument skipped in the middle of a call arrives as this error value, so it gets
  // the same default as one missing from the end.
  if (v->vt == ole::VT_ERROR && v->scode == ole::DISP_E_PARAMNOTFOUND) return nullptr;
  return v;
}

// The data object holds RTF as UTF-16, one unit a byte where it is ASCII, with units
// above U+007F standing for themselves; bytes above 0x7F belong to the RTF's code page.
// ASCII RTF (what writers make nearly always) passes unit for byte; anything else is
// read and written again, so that its characters keep their meaning either way.
std::u16string rtf_units(const std::string& bytes) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; }))
    return std::u16string(bytes.begin(), bytes.end());
  return write_rtf_utf16(read_rtf(bytes, BaseFont{}),
                         RtfWriteOptions{BaseFont{}, std::nullopt, nullptr});
}

// The way back from rtf_units. A unit from 0x80 up has no single byte without a code page, so one
// such unit sends the whole text through the reader and writer.
std::string rtf_bytes(const std::u16string& units) {
  if (std::all_of(units.begin(), units.end(), [](char16_t c) { return c < 0x80; })) {
    std::string out(units.size(), '\0');
    std::transform(units.begin(), units.end(), out.begin(),
                   [](char16_t c) { return static_cast<char>(c); });
    return out;
  }
  return write_rtf(read_rtf(units, BaseFont{}), RtfWriteOptions{BaseFont{}, std::nullopt, nullptr});
}

}  // namespace

ole::ComPtr<DataObject> DataObject::make() {
  return ole::ComPtr<DataObject>::attach(new DataObject);
}

ole::ComPtr<DataObject> DataObject::make(const ui::ClipboardContent& content) {
  auto data = make();
  data->text_ = content.text;
  if (content.rtf) data->rtf_ = rtf_units(*content.rtf);
  data->files_ = content.files;
  return data;
}

ui::ClipboardContent DataObject::content() const {
  ui::ClipboardContent c;
  c.text = text_;
  if (rtf_) c.rtf = rtf_bytes(*rtf_);
  c.files = files_;
  return c;
}

// Tests presence, not content: an empty string that was set still counts as held.
bool DataObject::has(ole::SHORT format) const {
  if (format == CFText) return text_.has_value();
  if (format == CFRTF) return rtf_.has_value();
  if (format == CFFiles) return files_.has_value();
  return false;
}

void DataObject::clear() {
  text_.reset();
  rtf_.reset();
  files_.reset();
}

ole::HRESULT DataObject::QueryInterface(ole::REFIID riid, void** ppv) {
  if (!ppv) return ole::E_POINTER;
  // Both interfaces give the same pointer, since COM compares IUnknown pointers to tell whether
  // two references are one object.
  if (riid == ole::IID_IUnknown || riid == ole::IID_IDispatch) {
    *ppv = static_cast<ole::IDispatch*>(this);
    AddRef();
    return ole::S_OK;
  }
  *ppv = nullptr;
  return ole::E_NOINTERFACE;
}

ole::ULONG DataObject::Release() {
  // The count is copied first because refs_ no longer exists after the delete.
  ole::ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

ole::HRESULT DataObject::GetTypeInfoCount(ole::UINT* count) {
  if (!count) return ole::E_POINTER;
  *count = 0;
  return ole::S_OK;
}

ole::HRESULT DataObject::GetTypeInfo(ole::UINT, ole::LCID, ole::ITypeInfo** info) {
  if (info) *info = nullptr;
  return ole::E_NOTIMPL;
}

ole::HRESULT DataObject::GetIDsOfNames(ole::REFIID, ole::LPOLESTR* names, ole::UINT count,
                                       ole::LCID, ole::DISPID* ids) {
  if (!names || !ids) return ole::E_POINTER;
  ole::HRESULT h = ole::S_OK;
  for (ole::UINT i = 0; i < count; ++i) {
    ids[i] = ole::DISPID_UNKNOWN;
    // Names after the first are argument names, and none are known here. They fail the call, yet
    // ids[0] still holds the member's number if that was found.
    if (i > 0) {
      h = ole::DISP_E_UNKNOWNNAME;
      continue;
    }
    for (const auto& m : kMembers)
      if (names[i] && same_name(m.name, names[i])) ids[i] = m.id;
    if (ids[i] == ole::DISPID_UNKNOWN) h = ole::DISP_E_UNKNOWNNAME;
  }
  return h;
}

// The flags word is ignored, so a member answers alike whether it is called as a method or read as
// a property.
ole::HRESULT DataObject::Invoke(ole::DISPID member, ole::REFIID, ole::LCID, ole::WORD,
                                ole::DISPPARAMS* params, ole::VARIANT* result, ole::EXCEPINFO*,
                                ole::UINT*) {
  auto format_arg = [&](ole::UINT i, ole::SHORT fallback) {
    const ole::VARIANT* v = arg(params, i);
    return v ? ole::Variant(*v).to_i2() : fallback;
  };
  return ole::guarded([&] {
    ole::Variant out;
    switch (member) {
      case GetData: {
        // File names are not given out here: CFFiles ends in the mismatch error even when files
        // are held, and Files reads them.
        ole::SHORT f = format_arg(0, CFText);
        if (f == CFText && text_)
          out = ole::Variant::from_string(*text_);
        else if (f == CFRTF && rtf_)
          out = ole::Variant::from_string(*rtf_);
        else
          throw ole::ComError(ole::DISP_E_TYPEMISMATCH, u"The data object has no such format");
        break;
      }
      case GetFormat:
        out = ole::Variant::from_bool(has(format_arg(0, CFText)));
        break;
      case SetData: {
        // The value comes first and the format second. A missing value stores an empty string,
        // which has() then reports as present.
        const ole::VARIANT* value = arg(params, 0);
        ole::SHORT f = format_arg(1, CFText);
        std::u16string s = value ? ole::Variant(*value).to_string() : std::u16string();
        if (f == CFRTF)
          rtf_ = s;
        else if (f == CFFiles)
          files_ = std::vector<std::u16string>{s};
        else
          text_ = s;
        break;
      }
      case Clear:
        clear();
        break;
      case Files: {
        // Indexes start at 1, the default: with three files, 3 reads element 2. Refusing 0 matters
        // because the subtraction below would wrap round.
        ole::LONG i = arg(params, 0) ? ole::Variant(*arg(params, 0)).to_i4() : 1;
        if (!files_ || i < 1 || static_cast<std::size_t>(i) > files_->size())
          throw ole::ComError(ole::DISP_E_BADINDEX);
        out = ole::Variant::from_string((*files_)[static_cast<std::size_t>(i) - 1]);
        break;
      }
      case FileCount:
        out = ole::Variant::from_i4(files_ ? static_cast<ole::LONG>(files_->size()) : 0);
        break;
      default:
        throw ole::ComError(ole::DISP_E_MEMBERNOTFOUND);
    }
    // A caller may pass null to drop the result. A throw above skips this line, so *result is
    // written only on success.
    if (result) *result = out.detach();
  });
}

}  // namespace richtext
