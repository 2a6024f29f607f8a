// The type library model's lookup and its binary form.
#include "platform/ole/typelib.h"

#include <cstring>

#include "platform/ole/com_error.h"

namespace ole {

// Turns a library model into a flat byte stream and back, and looks types up by name. serialize
// drives a Writer that appends fields to one growing buffer, while deserialize drives a Reader
// whose position moves forward over the caller's bytes. The stream has no field tags, so
// write_type and read_type must visit fields in the same order. A bad value or early end throws
// ComError from Reader::fail, so no half-read model is returned.
const TypeModel* LibraryModel::find(std::u16string_view n) const {
  // The library's own types come first, so one of them hides an imported type with the same name.
  // The result points into these vectors and dangles once they are changed or destroyed.
  for (const auto* list : {&types, &imported})
    for (const TypeModel& t : *list)
      if (t.name == n) return &t;
  return nullptr;
}

namespace {

// Since u32 writes the low byte first, the stream starts with the bytes 53 43 54 42, which read as
// the text in order.
constexpr std::uint32_t Magic = 0x42544353;  // "SCTB"
// deserialize accepts exactly this number, so a change to the field layout needs a new one to keep
// old data from being misread.
constexpr std::uint32_t FormatVersion = 1;
// Guards against a damaged count making the reader reserve huge vectors.
constexpr std::uint32_t MaxCount = 1u << 16;

class Writer {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  // Splitting by shifts gives the same bytes on any host: 0x1234 becomes 34 12.
  void u16(std::uint16_t v) {
    u8(v & 0xFF);
    u8(v >> 8);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  // The length counts UTF-16 units, not bytes, and no terminator follows: "Ab" becomes 02 00 00 00
  // 41 00 62 00.
  void str(std::u16string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    for (char16_t c : s) u16(c);
  }
  void guid(const GUID& g) {
    u32(g.Data1);
    u16(g.Data2);
    u16(g.Data3);
    for (auto b : g.Data4) u8(b);
  }
  void type(const TypeRef& t) {
    u16(t.vt);
    str(t.name);
  }
  // Moves the buffer out, so this must be the writer's last call.
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

// Reads what Writer wrote. It holds a view, so the bytes must outlive it, and each read passes
// through the bounds check in u8.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  std::uint8_t u8() {
    if (pos_ >= in_.size()) fail();
    return in_[pos_++];
  }
  std::uint16_t u16() {
    // The low byte gets its own statement because C++ does not fix the order in which the operands
    // of | are evaluated.
    std::uint16_t lo = u8();
    return static_cast<std::uint16_t>(lo | (u8() << 8));
  }
  std::uint32_t u32() {
    std::uint32_t lo = u16();
    return lo | (static_cast<std::uint32_t>(u16()) << 16);
  }
  std::uint32_t count() {
    std::uint32_t n = u32();
    if (n > MaxCount) fail();
    return n;
  }
  std::u16string str() {
    std::uint32_t n = u32();
    // Checked before allocating, and by dividing the remaining bytes, since doubling n could
    // overflow. With 7 bytes left, at most 3 units are accepted.
    if (n > (in_.size() - pos_) / 2) fail();
    std::u16string s(n, u'\0');
    for (auto& c : s) c = u16();
    return s;
  }
  GUID guid() {
    GUID g{};
    g.Data1 = u32();
    g.Data2 = u16();
    g.Data3 = u16();
    for (auto& b : g.Data4) b = u8();
    return g;
  }
  TypeRef type() {
    TypeRef t;
    t.vt = u16();
    t.name = str();
    return t;
  }
  bool done() const { return pos_ == in_.size(); }
  [[noreturn]] static void fail() {
    throw ComError(TYPE_E_CANTLOADLIBRARY, u"The type library data is damaged.");
  }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
};

// Writes each member list whatever the kind, with a zero count for an empty one, so the reader
// needs no branches. A default TypeModel takes 48 bytes.
void write_type(Writer& w, const TypeModel& t) {
  w.u32(static_cast<std::uint32_t>(t.kind));
  w.str(t.name);
  w.guid(t.guid);
  w.str(t.help);
  w.u16(t.flags);
  w.u32(static_cast<std::uint32_t>(t.funcs.size()));
  for (const FuncModel& f : t.funcs) {
    w.str(f.name);
    w.u32(static_cast<std::uint32_t>(f.id));
    w.u32(static_cast<std::uint32_t>(f.kind));
    w.u32(static_cast<std::uint32_t>(f.params.size()));
    for (const ParamModel& p : f.params) {
      w.str(p.name);
      w.type(p.type);
      // Bit 0 is by_ref and bit 1 is optional, so a parameter with both is stored as 3.
      w.u8(static_cast<std::uint8_t>((p.by_ref ? 1 : 0) | (p.optional ? 2 : 0)));
    }
    w.type(f.result);
    w.str(f.help);
    w.u16(f.flags);
    w.u32(static_cast<std::uint32_t>(f.category));
  }
  w.u32(static_cast<std::uint32_t>(t.consts.size()));
  for (const ConstModel& c : t.consts) {
    w.str(c.name);
    w.u32(static_cast<std::uint32_t>(c.value));
  }
  w.u32(static_cast<std::uint32_t>(t.impls.size()));
  for (const ImplModel& i : t.impls) {
    w.str(i.name);
    w.u32(static_cast<std::uint32_t>(i.flags));
  }
  w.type(t.alias);
}

TypeModel read_type(Reader& r) {
  TypeModel t;
  std::uint32_t kind = r.u32();
  // The comparison is unsigned, so a stored negative kind looks huge and is refused too.
  if (kind > TKIND_UNION) Reader::fail();
  t.kind = static_cast<TYPEKIND>(kind);
  t.name = r.str();
  t.guid = r.guid();
  t.help = r.str();
  t.flags = r.u16();
  // The count is read once, in the initialiser. Elements are appended as they are read, so a count
  // larger than the data fails in u8.
  for (std::uint32_t n = r.count(); n > 0; --n) {
    FuncModel f;
    f.name = r.str();
    f.id = static_cast<DISPID>(r.u32());
    std::uint32_t k = r.u32();
    // The valid kinds are separate bits, so a plain range check would let combinations such as 3
    // through.
    if (k != INVOKE_FUNC && k != INVOKE_PROPERTYGET && k != INVOKE_PROPERTYPUT &&
        k != INVOKE_PROPERTYPUTREF)
      Reader::fail();
    f.kind = static_cast<INVOKEKIND>(k);
    for (std::uint32_t m = r.count(); m > 0; --m) {
      ParamModel p;
      p.name = r.str();
      p.type = r.type();
      std::uint8_t bits = r.u8();
      p.by_ref = bits & 1;
      p.optional = bits & 2;
      f.params.push_back(std::move(p));
    }
    f.result = r.type();
    f.help = r.str();
    f.flags = r.u16();
    f.category = static_cast<PROPCAT>(r.u32());
    t.funcs.push_back(std::move(f));
  }
  for (std::uint32_t n = r.count(); n > 0; --n) {
    ConstModel c;
    c.name = r.str();
    c.value = static_cast<LONG>(r.u32());
    t.consts.push_back(std::move(c));
  }
  for (std::uint32_t n = r.count(); n > 0; --n) {
    ImplModel i;
    i.name = r.str();
    i.flags = static_cast<INT>(r.u32());
    t.impls.push_back(std::move(i));
  }
  t.alias = r.type();
  return t;
}

}  // namespace

std::vector<std::uint8_t> serialize(const LibraryModel& lib) {
  Writer w;
  w.u32(Magic);
  w.u32(FormatVersion);
  w.str(lib.name);
  w.str(lib.help);
  w.guid(lib.guid);
  w.u32(lib.lcid);
  w.u16(lib.major);
  w.u16(lib.minor);
  w.u16(lib.flags);
  for (const auto* list : {&lib.types, &lib.imported}) {
    w.u32(static_cast<std::uint32_t>(list->size()));
    for (const TypeModel& t : *list) write_type(w, t);
  }
  return w.take();
}

LibraryModel deserialize(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  if (r.u32() != Magic || r.u32() != FormatVersion) Reader::fail();
  LibraryModel lib;
  lib.name = r.str();
  lib.help = r.str();
  lib.guid = r.guid();
  lib.lcid = r.u32();
  lib.major = r.u16();
  lib.minor = r.u16();
  lib.flags = r.u16();
  for (auto* list : {&lib.types, &lib.imported})
    for (std::uint32_t n = r.count(); n > 0; --n) list->push_back(read_type(r));
  // Leftover bytes mean the stream and the layout disagree, so they are refused as well.
  if (!r.done()) Reader::fail();
  return lib;
}

}  // namespace ole
