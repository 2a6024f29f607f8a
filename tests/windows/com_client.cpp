// kelvane.ocx from the outside, through the system's component runtime only: written from
// the runtime's public documentation and headers, without any header of the control. It
// creates the control by ProgID and checks
// - the type library as the system loads it against the declaration (a list written by
//   surface_list), and every name and DISPID through the live object's GetIDsOfNames;
// - the property categories through ICategorizeProperties;
// - a by-reference Long written back, the errors of the dispatch layer, and a refused
//   value arriving as EXCEPINFO with error 380;
// - Change through a connection point found from the class's type information;
// - saving into and loading from a property bag of this client's own.
//   com_client SURFACE_LIST
// Prints one line per check; the exit code is the number of failed checks (0: all passed).
// clang-format off
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// ICategorizeProperties, as documented for controls (the headers at hand lack it). Outside
// the anonymous namespace: there the compiler would know every class derived from it in the
// program, find none that is not abstract, and call its pure virtual functions directly.
struct ICategorizeProperties : IUnknown {
  // These two declarations fix the vtable slots that follow the three of IUnknown. The calls go
  // through the control's own table, so the order and signatures must stay as they are.
  virtual HRESULT STDMETHODCALLTYPE MapPropertyToCategory(DISPID id, LONG* category) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCategoryName(LONG category, LCID lcid, BSTR* name) = 0;
};

namespace {

const IID IID_ICategorizeProperties = {
    0x4D07FC10, 0xF931, 0x11CE, {0xB0, 0x01, 0x00, 0xAA, 0x00, 0x68, 0x84, 0xE5}};
constexpr LONG PROPCAT_Nil = -1;
// Passed to name lookups and calls in place of the user's locale, so that regional settings of the
// machine do not influence them.
constexpr LCID EnglishUs = 0x409;

// Owns one COM reference and releases it on destruction. It has no AddRef of its own: a pointer
// comes in through put() or put_void(), already counted for the caller by COM's rule for out
// parameters. Copying is deleted because two owners of one count would release it twice.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }
  // The pointer is set to null after the release, so a later reset or the destructor does nothing.
  void reset() {
    if (p) p->Release();
    p = nullptr;
  }
  // The comma runs reset() before the address is taken, so a Ref can be filled repeatedly, as in a
  // loop, without leaking the earlier reference.
  T** put() { return reset(), &p; }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  // There is no null check here; callers test the Ref or the HRESULT that filled it first.
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// The first conversion call only measures and the second writes. Length 0 returns early because
// the Windows function reports that as an error. As n is explicit, no terminator is counted: one
// UTF-16 unit for an accented e gives size 2.
std::string utf8(const wchar_t* s, size_t n) {
  if (n == 0) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), out.data(), size, nullptr, nullptr);
  return out;
}
// A null BSTR is a valid empty string. The length comes from the BSTR's own prefix, so embedded
// zero characters survive.
std::string utf8(BSTR s) { return s ? utf8(s, SysStringLen(s)) : std::string(); }
std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}
// The cast makes a negative HRESULT print as its 32-bit pattern, so E_FAIL reads 0x80004005: ten
// characters, within the buffer of 16.
std::string hex(HRESULT h) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(h));
  return buf;
}
// The braced form of a GUID is 38 characters plus the terminator, which fits in 40.
std::string guid_text(const GUID& g) {
  wchar_t buf[40];
  StringFromGUID2(g, buf, 40);
  return utf8(buf, wcslen(buf));
}

// Failures of the running check, each a line of text.
std::vector<std::string> failures;
// Records a failure and lets the check go on, so one run can report several. Where later steps
// need the result, the check returns by itself.
void expect(bool ok, const std::string& what) {
  if (!ok) failures.push_back(what);
}
// Compares exact codes and not just success: S_FALSE where S_OK is expected counts as a failure.
void expect_hr(HRESULT got, HRESULT want, const std::string& what) {
  if (got != want) failures.push_back(what + ": " + hex(got) + ", expected " + hex(want));
}

// Owns one VARIANT and clears it on destruction. It can be moved but not copied, because a bitwise
// copy would free the same string or release the same object twice.
class Variant {
 public:
  Variant() { VariantInit(&v_); }
  explicit Variant(const wchar_t* s) : Variant() {
    v_.vt = VT_BSTR;
    v_.bstrVal = SysAllocString(s);
  }
  static Variant i4(LONG n) {
    Variant v;
    v.v_.vt = VT_I4;
    v.v_.lVal = n;
    return v;
  }
  static Variant boolean(bool b) {
    Variant v;
    v.v_.vt = VT_BOOL;
    // VARIANT_TRUE is -1 with all bits set, so a plain conversion of the bool to 1 would not be
    // the standard value.
    v.v_.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
  }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  // Takes the contents bit by bit, then marks the source empty so that its destructor frees
  // nothing.
  Variant(Variant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
  ~Variant() { VariantClear(&v_); }
  VARIANT* get() { return &v_; }
  // Clears first, because the function that fills the VARIANT overwrites it without freeing what
  // it held.
  VARIANT* put() { return VariantClear(&v_), &v_; }
  // Converts a copy to a string and leaves the value itself alone. The flag turns a VT_BOOL into
  // "True" or "False", which check_property_bag compares with. A value that has no string form
  // yields its type number, such as "<9>" for an object.
  std::string text() {
    VARIANT s;
    VariantInit(&s);
    std::string out = "<";
    out += std::to_string(v_.vt);
    out += '>';
    if (SUCCEEDED(VariantChangeType(&s, &v_, VARIANT_ALPHABOOL, VT_BSTR))) out = utf8(s.bstrVal);
    VariantClear(&s);
    return out;
  }

 private:
  VARIANT v_;
};

// ---- calls by name ----
HRESULT id_of(IDispatch* d, const wchar_t* name, DISPID* id) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  return d->GetIDsOfNames(IID_NULL, names, 1, EnglishUs, id);
}
// args in declaration order.
HRESULT invoke(IDispatch* d, const wchar_t* name, WORD flags, std::vector<VARIANT> args,
               VARIANT* result = nullptr, EXCEPINFO* info = nullptr) {
  // The name is looked up on every call, and a failed lookup is returned as the result, so the
  // caller's expected code is compared with it too.
  DISPID id = DISPID_UNKNOWN;
  if (HRESULT h = id_of(d, name, &id); FAILED(h)) return h;
  // DISPPARAMS wants the last argument first, so {column, line} is sent as {line, column}. The
  // vector holds bitwise copies and clears nothing; strings and objects stay owned by the caller,
  // who must keep them alive during the call.
  std::reverse(args.begin(), args.end());
  // Automation requires the new value of a property put to be a named argument with this DISPID.
  // Named arguments stand at the front of the array, where the reversal has placed the value.
  DISPID named = DISPID_PROPERTYPUT;
  const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  DISPPARAMS params{args.data(), put ? &named : nullptr, static_cast<UINT>(args.size()),
                    put ? 1u : 0u};
  return d->Invoke(id, IID_NULL, EnglishUs, flags, &params, result, info, nullptr);
}
// The value is a parameter, so it outlives the inner call that uses a bitwise copy of it, and its
// string is freed once, on return.
HRESULT put(IDispatch* d, const wchar_t* name, Variant value, EXCEPINFO* info = nullptr) {
  return invoke(d, name, DISPATCH_PROPERTYPUT, {*value.get()}, nullptr, info);
}
// A failure is recorded here and an empty Variant is returned, so callers can go on to compare
// text() without testing for an error.
Variant get(IDispatch* d, const wchar_t* name) {
  Variant v;
  expect_hr(invoke(d, name, DISPATCH_PROPERTYGET, {}, v.put()), S_OK,
            "get " + utf8(name, wcslen(name)));
  return v;
}
// The caller of Invoke owns these strings. Freeing a null one is harmless, and zeroing the
// structure makes a second clear harmless too.
void clear(EXCEPINFO& info) {
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  info = EXCEPINFO{};
}

// An unregistered ProgID returns its error before any object is made. CLSCTX_INPROC_SERVER accepts
// only a server that is loaded into this process.
HRESULT create(IDispatch** out) {
  CLSID clsid;
  HRESULT h = CLSIDFromProgID(L"kelvane.Scrivora", &clsid);
  if (SUCCEEDED(h))
    h = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                         reinterpret_cast<void**>(out));
  return h;
}

// ---- the type library as lines, in surface_list's form ----
std::string doc(ITypeInfo* info, MEMBERID id, std::string* help = nullptr) {
  // Both start as null, so a failed GetDocumentation gives empty text and the frees below still
  // hold. MEMBERID_NIL as the id asks about the type itself and not one of its members.
  BSTR name = nullptr, text = nullptr;
  info->GetDocumentation(id, &name, &text, nullptr, nullptr);
  if (help) *help = utf8(text);
  std::string out = utf8(name);
  SysFreeString(name);
  SysFreeString(text);
  return out;
}

// The name of a type the library refers to, "&" in front of what is passed by reference;
// a pointer to an interface is how an interface is passed by value.
std::string type_text(ITypeInfo* info, const TYPEDESC& t) {
  // A user-defined type is stored as a handle that has meaning only within this type info, so it
  // is resolved to a name that can be compared with the list.
  if (t.vt == VT_USERDEFINED) {
    Ref<ITypeInfo> ref;
    if (FAILED(info->GetRefTypeInfo(t.hreftype, ref.put()))) return "?";
    return doc(ref.p, MEMBERID_NIL);
  }
  if (t.vt == VT_PTR) {
    const TYPEDESC& inner = *t.lptdesc;
    if (inner.vt == VT_USERDEFINED) {
      Ref<ITypeInfo> ref;
      TYPEATTR* attr = nullptr;
      if (SUCCEEDED(info->GetRefTypeInfo(inner.hreftype, ref.put())) &&
          SUCCEEDED(ref->GetTypeAttr(&attr))) {
        // The kind is copied out first, because attr must not be read after ReleaseTypeAttr.
        const TYPEKIND kind = attr->typekind;
        ref->ReleaseTypeAttr(attr);
        if (kind == TKIND_DISPATCH || kind == TKIND_INTERFACE) return type_text(info, inner);
      }
    }
    // A pointer to a Long becomes "&3" and a pointer to an enumeration "&" with its name, while an
    // interface pointer has already returned above as the bare name.
    return "&" + type_text(info, inner);
  }
  // Built-in types are written as their VARTYPE number: 3 for a Long, 8 for a BSTR.
  return std::to_string(t.vt);
}

// A dual interface's dispatch description also lists the functions of IUnknown and IDispatch. They
// are recognized by name, with case significant, and left out of the comparison.
bool inherited(const std::string& name) {
  static const std::set<std::string> names = {"QueryInterface",   "AddRef",      "Release",
                                              "GetTypeInfoCount", "GetTypeInfo", "GetIDsOfNames",
                                              "Invoke"};
  return names.count(name) != 0;
}

// Turns the library into tab-separated lines of the kinds library, type, impl, const and func. The
// field order and number formats are a contract: check_type_library compares whole lines, and
// check_names_and_dispids reads fields of the list by position. Null categories are accepted and
// give category 0 throughout.
std::vector<std::string> describe(ITypeLib* lib, ICategorizeProperties* categories) {
  std::vector<std::string> lines;
  TLIBATTR* la = nullptr;
  BSTR lib_name = nullptr, lib_help = nullptr;
  lib->GetLibAttr(&la);
  // Index -1 asks for the documentation of the library itself, not of one of its types.
  lib->GetDocumentation(-1, &lib_name, &lib_help, nullptr, nullptr);
  lines.push_back("library\t" + utf8(lib_name) + "\t" + guid_text(la->guid) + "\t" +
                  std::to_string(la->lcid) + "\t" + std::to_string(la->wMajorVerNum) + "." +
                  std::to_string(la->wMinorVerNum) + "\t" + std::to_string(la->wLibFlags) + "\t" +
                  utf8(lib_help));
  lib->ReleaseTLibAttr(la);
  SysFreeString(lib_name);
  SysFreeString(lib_help);
  for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
    Ref<ITypeInfo> info;
    TYPEATTR* ta = nullptr;
    if (FAILED(lib->GetTypeInfo(i, info.put())) || FAILED(info->GetTypeAttr(&ta))) {
      // An unreadable type leaves a line of its own, which shows up as a mismatch with the list
      // instead of disappearing silently.
      lines.push_back("unreadable type " + std::to_string(i));
      continue;
    }
    std::string help;
    const std::string name = doc(info.p, MEMBERID_NIL, &help);
    lines.push_back("type\t" + name + "\t" + std::to_string(ta->typekind) + "\t" +
                    guid_text(ta->guid) + "\t" + std::to_string(ta->wTypeFlags) + "\t" + help);
    for (UINT k = 0; k < ta->cImplTypes; ++k) {
      HREFTYPE ref = 0;
      INT flags = 0;
      Ref<ITypeInfo> impl;
      info->GetRefTypeOfImplType(k, &ref);
      info->GetImplTypeFlags(k, &flags);
      info->GetRefTypeInfo(ref, impl.put());
      // For an interface the implemented types are its base interfaces; only those of a class,
      // with their default and source flags, become lines.
      if (ta->typekind == TKIND_COCLASS)
        lines.push_back("impl\t" + name + "\t" + (impl ? doc(impl.p, MEMBERID_NIL) : "?") + "\t" +
                        std::to_string(flags));
    }
    for (UINT k = 0; k < ta->cVars; ++k) {
      VARDESC* vd = nullptr;
      if (FAILED(info->GetVarDesc(k, &vd))) continue;
      Variant value;
      // Constants are converted to a Long whatever integer type the library stores, because the
      // line below prints lVal.
      if (vd->varkind == VAR_CONST) VariantChangeType(value.put(), vd->lpvarValue, 0, VT_I4);
      lines.push_back("const\t" + name + "\t" + doc(info.p, vd->memid) + "\t" +
                      std::to_string(value.get()->lVal));
      info->ReleaseVarDesc(vd);
    }
    for (UINT k = 0; k < ta->cFuncs; ++k) {
      FUNCDESC* fd = nullptr;
      if (FAILED(info->GetFuncDesc(k, &fd))) continue;
      std::string func_help;
      const std::string func = doc(info.p, fd->memid, &func_help);
      // This early exit has to release the FUNCDESC as well, since the release at the end of the
      // loop body is skipped.
      if (inherited(func)) {
        info->ReleaseFuncDesc(fd);
        continue;
      }
      // GetNames puts the member's own name at index 0 and parameter names after it, so parameter
      // p is names[p + 1].
      BSTR names[64] = {};
      UINT count = 0;
      info->GetNames(fd->memid, names, 64, &count);
      const bool is_put = fd->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF);
      std::string params;
      for (SHORT p = 0; p < fd->cParams; ++p) {
        const ELEMDESC& e = fd->lprgelemdescParam[p];
        // The last parameter of a property put is the new value, which is written without a name.
        // A put with one Long parameter therefore gives ":3".
        const bool value = is_put && p + 1 == fd->cParams;
        // Fewer names than parameters may come back, so the index is tested against count before
        // it is used.
        const std::string pname =
            value || static_cast<UINT>(p + 1) >= count ? "" : utf8(names[p + 1]);
        // Parameters are joined by commas and optional ones end in "?". A by-reference Long a
        // followed by an optional Long b reads "a:&3,b:3?".
        params += (p ? "," : "") + pname + ":" + type_text(info.p, e.tdesc) +
                  ((e.paramdesc.wParamFlags & PARAMFLAG_FOPT) ? "?" : "");
      }
      for (UINT c = 0; c < count; ++c) SysFreeString(names[c]);
      // A property without a category may answer PROPCAT_Nil or a failure; both mean none.
      LONG category = 0;
      // Only property accessors are asked for a category; a method has 0. The test of categories
      // comes before the call, so a control without the interface is still described.
      if (fd->invkind != INVOKE_FUNC && categories &&
          (FAILED(categories->MapPropertyToCategory(fd->memid, &category)) ||
           category == PROPCAT_Nil))
        category = 0;
      char id[16];
      std::snprintf(id, sizeof id, "0x%08lX", static_cast<unsigned long>(fd->memid));
      // A function without a result is written as "0", not as the number of VT_VOID.
      const std::string result =
          fd->elemdescFunc.tdesc.vt == VT_VOID ? "0" : type_text(info.p, fd->elemdescFunc.tdesc);
      lines.push_back("func\t" + name + "\t" + func + "\t" + id + "\t" +
                      std::to_string(fd->invkind) + "\t" + std::to_string(fd->wFuncFlags) + "\t" +
                      std::to_string(category) + "\t" + result + "\t" + params + "\t" + func_help);
      info->ReleaseFuncDesc(fd);
    }
    info->ReleaseTypeAttr(ta);
  }
  return lines;
}

// getline yields empty fields between tabs but not the one after a final tab, so that one is added
// by hand. "a\tb\t" gives three fields, which matters for lines whose help text is empty.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
  if (!line.empty() && line.back() == '\t') out.push_back("");
  return out;
}

std::vector<std::string> declared;  // the lines of SURFACE_LIST

// ---- the checks ----
void check_type_library(IDispatch* control) {
  Ref<ITypeInfo> info;
  Ref<ITypeLib> lib;
  UINT index = 0;
  // Index 0 is the one type description IDispatch offers; the whole library is reached from it
  // through its containing library.
  expect_hr(control->GetTypeInfo(0, EnglishUs, info.put()), S_OK, "GetTypeInfo");
  if (!info) return;
  expect_hr(info->GetContainingTypeLib(lib.put(), &index), S_OK, "GetContainingTypeLib");
  if (!lib) return;
  Ref<ICategorizeProperties> categories;
  expect_hr(control->QueryInterface(IID_ICategorizeProperties, categories.put_void()), S_OK,
            "QueryInterface(ICategorizeProperties)");
  // The library is read before anything is compared, and the two loops below then look in both
  // directions. A single changed field thus reports two lines, the declared form and the loaded
  // one.
  const std::vector<std::string> loaded = describe(lib.p, categories.p);
  const std::multiset<std::string> want(declared.begin(), declared.end());
  const std::multiset<std::string> have(loaded.begin(), loaded.end());
  for (const std::string& l : declared)
    if (!have.count(l)) failures.push_back("declared, not in the loaded library: " + l);
  for (const std::string& l : loaded)
    if (!want.count(l)) failures.push_back("in the loaded library, not declared: " + l);
}

// Every member of every dual interface, by name through the object's own IDispatch (case
// does not matter to it), and every event through the source interface's type information.
void check_names_and_dispids(IDispatch* control) {
  std::map<std::string, std::string> iids;  // dual interfaces and their IIDs
  std::string events;
  for (const std::string& line : declared) {
    const auto f = split(line);
    // Fields 1 to 4 of a type line are name, kind, IID and flags. The length test comes first so
    // that a short line cannot be indexed past its end.
    if (f.size() >= 5 && f[0] == "type" && f[2] == std::to_string(TKIND_DISPATCH)) {
      // A dispatch type with the dual flag is an interface the control implements. One without it
      // is taken as the event interface, and the last such line wins.
      if (std::stoi(f[4]) & TYPEFLAG_FDUAL)
        iids[f[1]] = f[3];
      else
        events = f[1];
    }
  }
  expect(!iids.empty() && !events.empty(), "the list names dual and event interfaces");
  Ref<IProvideClassInfo> provider;
  Ref<ITypeInfo> coclass, source;
  expect_hr(control->QueryInterface(IID_IProvideClassInfo, provider.put_void()), S_OK,
            "QueryInterface(IProvideClassInfo)");
  if (provider) provider->GetClassInfo(coclass.put());
  expect(bool(coclass), "GetClassInfo");
  if (coclass) {
    TYPEATTR* ta = nullptr;
    coclass->GetTypeAttr(&ta);
    // The result of GetTypeAttr is not looked at, so ta itself is tested here and again before its
    // release.
    for (UINT k = 0; ta && k < ta->cImplTypes; ++k) {
      INT flags = 0;
      HREFTYPE ref = 0;
      coclass->GetImplTypeFlags(k, &flags);
      // The source flag separates the interface the control calls on its container from those it
      // implements itself.
      if ((flags & IMPLTYPEFLAG_FSOURCE) && SUCCEEDED(coclass->GetRefTypeOfImplType(k, &ref)))
        coclass->GetRefTypeInfo(ref, source.put());
    }
    if (ta) coclass->ReleaseTypeAttr(ta);
  }
  expect(bool(source), "the class names its source interface");
  int checked = 0;
  for (const std::string& line : declared) {
    const auto f = split(line);
    if (f.size() < 4 || f[0] != "func") continue;
    const std::wstring name = wide(f[2]);
    // DISPIDs are signed but written as 32-bit hexadecimal: "0xFFFFFE00" is parsed as unsigned and
    // becomes -512. Parsing it directly as a signed long would overflow.
    const DISPID want = static_cast<DISPID>(std::stoul(f[3], nullptr, 16));
    DISPID got = DISPID_UNKNOWN;
    // Starts as a failure, so a member whose interface is unknown or cannot be obtained is
    // reported instead of passing by default.
    HRESULT h = E_FAIL;
    if (f[1] == events && source) {
      LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
      h = source->GetIDsOfNames(names, 1, &got);
    } else if (iids.count(f[1])) {
      IID iid;
      Ref<IDispatch> d;
      std::wstring lower = name;
      // The name is lowered in place to show that the lookup ignores case; event names above go to
      // the type information unchanged.
      CharLowerW(lower.data());
      // Each interface is asked for by its own IID, so a name that occurs in two of them is looked
      // up in the right one.
      if (SUCCEEDED(IIDFromString(wide(iids[f[1]]).c_str(), &iid)) &&
          SUCCEEDED(control->QueryInterface(iid, d.put_void())))
        h = id_of(d.p, lower.c_str(), &got);
    }
    expect(SUCCEEDED(h) && got == want, f[1] + "." + f[2] + ": " + hex(h) + " id " + hex(got));
    ++checked;
  }
  // Without this, a list that has no func lines would pass, because the loop would have compared
  // nothing.
  expect(checked > 0, "the list declares members");
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"NoSuchMember")};
  DISPID id = 0;
  expect_hr(control->GetIDsOfNames(IID_NULL, unknown, 1, EnglishUs, &id), DISP_E_UNKNOWNNAME,
            "GetIDsOfNames(NoSuchMember)");
}

void check_by_reference(IDispatch* control) {
  expect_hr(put(control, L"Text", Variant(L"ab\r\ncd")), S_OK, "put Text");
  LONG column = 0, line = 1;
  VARIANT c, l;
  VariantInit(&c);
  VariantInit(&l);
  // Both arguments point at the locals, which must live until the call returns. Column goes in as
  // 0 and has to come back as 1, so an argument copied on the way would be noticed. Nothing is
  // owned, hence no VariantClear.
  c.vt = l.vt = VT_BYREF | VT_I4;
  c.plVal = &column;
  l.plVal = &line;
  expect_hr(invoke(control, L"SetCursorLocation", DISPATCH_METHOD, {c, l}), S_OK,
            "SetCursorLocation by reference");
  expect(column == 1 && line == 1, "Column written back: column " + std::to_string(column) +
                                       ", line " + std::to_string(line));
  Variant pos = get(control, L"SelStart");
  expect(pos.text() == "5", "SelStart after SetCursorLocation: " + pos.text());
  // The temporaries live to the end of the full expression, so the bitwise copies stay valid
  // during the call. Only acceptance of plain values is tested here.
  expect_hr(invoke(control, L"SetCursorLocation", DISPATCH_METHOD,
                   {*Variant::i4(0).get(), *Variant::i4(0).get()}),
            S_OK, "SetCursorLocation by value");
}

void check_errors(IDispatch* control) {
  struct Case {
    const char* what;
    const wchar_t* name;
    WORD flags;
    // A function rather than a stored vector, so the arguments are built at the time of the call.
    // They are bitwise copies, and the string stays owned by many, which must outlive the loop.
    std::function<std::vector<VARIANT>()> args;
    HRESULT want;
  };
  Variant many(L"many");
  const Case cases[] = {
      {"a method without its argument", L"SetCursorPosition", DISPATCH_METHOD,
       [] { return std::vector<VARIANT>{}; }, DISP_E_BADPARAMCOUNT},
      {"a Long given a word", L"MaxLength", DISPATCH_PROPERTYPUT,
       [&] { return std::vector<VARIANT>{*many.get()}; }, DISP_E_TYPEMISMATCH},
  };
  for (const Case& c : cases) {
    Variant result;
    expect_hr(invoke(control, c.name, c.flags, c.args(), result.put()), c.want, c.what);
  }
  EXCEPINFO info{};
  expect_hr(put(control, L"BorderStyle", Variant::i4(5), &info), DISP_E_EXCEPTION,
            "BorderStyle 5");
  // A server may leave the structure unfilled and supply this callback. It has to run before scode
  // and the description are read.
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  // A control error carries its Basic number in the low 16 bits: 0x800A017C has 0x017C there,
  // which is 380.
  expect(info.scode == CTL_E_INVALIDPROPERTYVALUE && (info.scode & 0xFFFF) == 380,
         "EXCEPINFO scode " + hex(info.scode));
  expect(SysStringLen(info.bstrDescription) > 0, "EXCEPINFO has a description");
  // Frees the strings only after the description has been measured.
  clear(info);
  Variant border = get(control, L"BorderStyle");
  expect(border.text() != "5", "a refused BorderStyle is not kept");
}

// A sink that lives on the stack: it counts references but does not delete itself at zero. The
// count starts at 1 for its owner, so check_events can tell from it whether the control has let
// go.
class ChangeSink final : public IDispatch {
 public:
  explicit ChangeSink(const IID& events) : events_(events) {}
  int changes = 0;
  LONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // A connection point may ask for the event interface by its own IID, and that is answered with
    // the same IDispatch. On refusal the out pointer is set to null, as COM requires.
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != events_)
      return *out = nullptr, E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  // A plain increment is enough here, since main enters a single-threaded apartment and creates
  // the control on the same thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    return *out = nullptr, E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (id == 1) ++changes;  // Change
    // Events other than Change are accepted without being counted, so the control sees no error
    // from them.
    return S_OK;
  }

 private:
  IID events_;
};

void check_events(IDispatch* control) {
  Ref<IProvideClassInfo> provider;
  Ref<ITypeInfo> coclass;
  // Stays null until a source interface is found, which the expectation after the loop relies on.
  IID source = IID_NULL;
  if (SUCCEEDED(control->QueryInterface(IID_IProvideClassInfo, provider.put_void())) &&
      SUCCEEDED(provider->GetClassInfo(coclass.put()))) {
    TYPEATTR* ta = nullptr;
    coclass->GetTypeAttr(&ta);
    for (UINT k = 0; ta && k < ta->cImplTypes; ++k) {
      INT flags = 0;
      HREFTYPE ref = 0;
      Ref<ITypeInfo> events;
      TYPEATTR* ea = nullptr;
      coclass->GetImplTypeFlags(k, &flags);
      if ((flags & IMPLTYPEFLAG_FSOURCE) && SUCCEEDED(coclass->GetRefTypeOfImplType(k, &ref)) &&
          SUCCEEDED(coclass->GetRefTypeInfo(ref, events.put())) &&
          SUCCEEDED(events->GetTypeAttr(&ea))) {
        // The IID is copied because ea is invalid after its release.
        source = ea->guid;
        events->ReleaseTypeAttr(ea);
      }
    }
    if (ta) coclass->ReleaseTypeAttr(ta);
  }
  expect(source != IID_NULL, "the class's source interface");
  Ref<IConnectionPointContainer> container;
  Ref<IConnectionPoint> point;
  expect_hr(control->QueryInterface(IID_IConnectionPointContainer, container.put_void()), S_OK,
            "QueryInterface(IConnectionPointContainer)");
  if (!container) return;
  expect_hr(container->FindConnectionPoint(source, point.put()), S_OK, "FindConnectionPoint");
  if (!point) return;
  // The sink is on this function's stack, so the control must drop it before the return. No path
  // leaves early between Advise and Unadvise.
  ChangeSink sink(source);
  DWORD cookie = 0;
  expect_hr(point->Advise(&sink, &cookie), S_OK, "Advise");
  expect_hr(put(control, L"Text", Variant(L"typed")), S_OK, "put Text");
  // At least one, because a single assignment of Text may raise more than one Change.
  expect(sink.changes >= 1, "Change while connected: " + std::to_string(sink.changes));
  expect_hr(point->Unadvise(cookie), S_OK, "Unadvise");
  // The count so far is the baseline: the next put must leave it unchanged.
  const int seen = sink.changes;
  expect_hr(put(control, L"Text", Variant(L"after Unadvise")), S_OK, "put Text");
  expect(sink.changes == seen, "no Change after Unadvise");
  expect(sink.refs == 1, "the control keeps no reference to the sink: " + std::to_string(sink.refs));
}

// A property bag of this client: names to values.
class Bag final : public IPropertyBag {
 public:
  // The map owns its values, and its keys are compared with case significant.
  std::map<std::wstring, Variant> values;
  LONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IPropertyBag) return *out = nullptr, E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    const auto it = values.find(name);
    // E_INVALIDARG is a property bag's answer for a name it does not hold, which lets the reader
    // fall back to a default.
    if (it == values.end()) return E_INVALIDARG;
    // An empty VARIANT on entry means that any type will do, so the stored one is copied as it is.
    // Otherwise its type is a request to convert.
    if (value->vt == VT_EMPTY) return VariantCopy(value, it->second.get());
    // Saved before VariantClear, which resets vt to VT_EMPTY and would lose the requested type.
    const VARTYPE want = value->vt;
    VariantClear(value);
    return VariantChangeType(value, it->second.get(), 0, want);
  }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* value) override {
    // A new name gets an empty entry, and writing an old one again clears its value first.
    // VariantCopy duplicates a string and adds a reference to an object, so the entry outlives the
    // caller's VARIANT.
    return VariantCopy(values[name].put(), value);
  }
};

void check_property_bag(IDispatch* control) {
  Ref<IPersistPropertyBag> persist;
  expect_hr(control->QueryInterface(IID_IPersistPropertyBag, persist.put_void()), S_OK,
            "QueryInterface(IPersistPropertyBag)");
  if (!persist) return;
  CLSID clsid{}, by_progid{};
  CLSIDFromProgID(L"kelvane.Scrivora", &by_progid);
  expect(SUCCEEDED(persist->GetClassID(&clsid)) && clsid == by_progid, "GetClassID");
  expect_hr(put(control, L"Text", Variant(L"kept in the bag")), S_OK, "put Text");
  expect_hr(put(control, L"ArrangeWords", Variant::boolean(false)), S_OK, "put ArrangeWords");
  expect_hr(put(control, L"MaxLength", Variant::i4(64)), S_OK, "put MaxLength");
  Bag bag;
  // The first TRUE clears the dirty state and the second asks for all properties, including those
  // at their defaults. The complete list of keys below depends on the second.
  expect_hr(persist->Save(&bag, TRUE, TRUE), S_OK, "Save");
  // Every key gets an entry except MousePointer at its default.
  const std::pair<const wchar_t*, VARTYPE> keys[] = {
      {L"ArrangeWords", VT_BOOL}, {L"AutoVerbMenu", VT_BOOL},  {L"BackColor", VT_I4},
      {L"BorderStyle", VT_I4},    {L"BulletIndent", VT_R4},    {L"Enabled", VT_BOOL},
      {L"Font", VT_DISPATCH},     {L"HideSelection", VT_BOOL}, {L"Locked", VT_BOOL},
      {L"MaxLength", VT_I4},      {L"RightMargin", VT_R4},     {L"Text", VT_BSTR},
      {L"ToolTipText", VT_BSTR}};
  for (const auto& [key, vt] : keys) {
    const auto it = bag.values.find(key);
    const std::string k = utf8(key, wcslen(key));
    expect(it != bag.values.end(), "saved " + k);
    if (it == bag.values.end()) continue;
    const VARTYPE got = it->second.get()->vt;
    // The font is an object, and either interface type is accepted for it.
    expect(got == vt || (vt == VT_DISPATCH && got == VT_UNKNOWN),
           "type of " + k + ": " + std::to_string(got));
  }
  // The size test catches keys beyond the 13 listed, which the loop above cannot see.
  expect(bag.values.size() == std::size(keys) && !bag.values.count(L"MousePointer"),
         "saved " + std::to_string(bag.values.size()) + " keys, MousePointer 0 not among them");
  persist.reset();

  Ref<IDispatch> second;
  // Loading into a fresh control shows that the values come from the bag and are not left over
  // from the first one.
  expect_hr(create(second.put()), S_OK, "a second control");
  if (!second) return;
  expect_hr(second->QueryInterface(IID_IPersistPropertyBag, persist.put_void()), S_OK,
            "QueryInterface(IPersistPropertyBag) of the second control");
  if (!persist) return;
  expect_hr(persist->Load(&bag, nullptr), S_OK, "Load");
  struct Back {
    const wchar_t* name;
    const char* value;
  };
  for (const Back& b : {Back{L"Text", "kept in the bag"}, Back{L"ArrangeWords", "False"},
                        Back{L"MaxLength", "64"}}) {
    Variant v = get(second.p, b.name);
    // Values are compared as text: the stored False reads "False" and the Long 64 reads "64".
    expect(v.text() == b.value,
           "loaded " + utf8(b.name, wcslen(b.name)) + ": " + v.text() + ", expected " + b.value);
  }
  // Both references to the second control are dropped before the count is read, so a reference it
  // held until its destruction would be gone by then.
  persist.reset();
  second.reset();
  expect(bag.refs == 1, "the controls keep no reference to the bag: " + std::to_string(bag.refs));
}

// Binary mode keeps the CR of a Windows line ending, so it is removed here; left in place it would
// make every comparison fail. Blank lines are skipped, and an unreadable or empty file returns
// false.
bool read_list(const char* path) {
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) declared.push_back(line);
  }
  return !declared.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !read_list(argv[1])) {
    std::fprintf(stderr, "usage: com_client SURFACE_LIST (a list written by surface_list)\n");
    // 100 lies well above the number of checks, so it cannot be mistaken for a count of failed
    // ones.
    return 100;
  }
  if (FAILED(CoInitialize(nullptr))) return 100;
  int failed = 0;
  {
    // Declared in an inner block so that the control is released before CoUninitialize closes the
    // runtime it depends on.
    Ref<IDispatch> control;
    const HRESULT h = create(control.put());
    std::printf("%s create by ProgID kelvane.Scrivora%s\n", SUCCEEDED(h) ? "ok  " : "FAIL",
                SUCCEEDED(h) ? "" : (": " + hex(h)).c_str());
    if (FAILED(h)) {
      // This return leaves before the CoUninitialize at the end, so it makes the call itself. The
      // creation failed, so there is no control left to release afterwards.
      CoUninitialize();
      return 1;
    }
    const std::pair<const char*, void (*)(IDispatch*)> checks[] = {
        {"type library as the system loads it equals the declaration", check_type_library},
        {"every name and DISPID through GetIDsOfNames", check_names_and_dispids},
        {"a by-reference Column is written back", check_by_reference},
        {"dispatch errors, and error 380 as EXCEPINFO", check_errors},
        {"Change through a connection point", check_events},
        {"save into and load from a property bag of the client's own", check_property_bag},
    };
    for (const auto& [name, check] : checks) {
      // The list is shared by all the checks, so it is emptied to keep one check's messages out of
      // the next one's result.
      failures.clear();
      check(control.p);
      std::printf("%s %s\n", failures.empty() ? "ok  " : "FAIL", name);
      for (const std::string& f : failures) std::printf("       %s\n", f.c_str());
      // Adds 1 for a check with any messages, however many, so the exit code counts checks and not
      // single expectations.
      failed += !failures.empty();
      std::fflush(stdout);
    }
  }
  // Runs after the block has released the control, so that the runtime can unload a server library
  // no longer in use.
  CoFreeUnusedLibraries();
  CoUninitialize();
  return failed;
}
