// ITypeInfo over one type of a type library model.
#include "platform/ole/type_info.h"

#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "platform/ole/com_error.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/typelib_object.h"

namespace ole {

// Everything one TYPEATTR, FUNCDESC or VARDESC points into lives in one block.
struct TypeInfoObject::Block {
  // Answers ITypeInfo calls for one type of a LibraryModel, chosen by its index href_.
  // GetTypeAttr, GetFuncDesc and GetVarDesc each build a Block, hand out a pointer to a member of
  // it and keep the block in blocks_ under that pointer until the matching Release call. So a
  // description lasts no longer than this object. The other lookups read the model directly and
  // return new strings, which the caller frees.
  TYPEATTR attr{};
  FUNCDESC func{};
  VARDESC var{};
  std::vector<ELEMDESC> params;
  std::deque<TYPEDESC> nodes;  // stable addresses for VT_PTR chains
  VARIANT value{};
  ~Block() { VariantClear(&value); }
};

namespace {

// Type references number the library's own types first, then the imported ones.
std::optional<std::size_t> find_type_reference(const LibraryModel& lib, std::u16string_view name) {
  // With 3 own types, the first imported one gets 3, and type_at(3) reads imported[0]. On equal
  // names the library's own type wins, being searched first.
  std::size_t href = 0;
  for (const auto* list : {&lib.types, &lib.imported})
    for (const TypeModel& t : *list) {
      if (t.name == name) return href;
      ++href;
    }
  return std::nullopt;
}

// The inverse of find_type_reference. It checks no bounds, so href must be below the two lists'
// total size.
const TypeModel& type_at(const LibraryModel& lib, std::size_t href) {
  return href < lib.types.size() ? lib.types[href] : lib.imported[href - lib.types.size()];
}

constexpr UINT PointerSize = 8;
// IUnknown's three methods and IDispatch's four come first in the method table; a dual interface's
// own methods follow them.
constexpr UINT DispatchSlots = 7;

BSTR alloc(std::u16string_view s) {
  return SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

// Callers may pass null for a string they do not want, and then nothing is allocated.
void set_out(BSTR* out, std::u16string_view s) {
  if (out) *out = alloc(s);
}

}  // namespace

// lib_ and owner_ are the same object: the first is handed out by GetContainingTypeLib, the second
// gives access to the model.
TypeInfoObject::TypeInfoObject(TypeLibObject* lib, std::size_t href)
    : lib_(lib), owner_(lib), href_(href) {}

// Defined here, where Block is a complete type, because blocks_ has to destroy its blocks.
TypeInfoObject::~TypeInfoObject() = default;

const TypeModel& TypeInfoObject::type() const {
  return type_at(owner_->model(), href_);
}

HRESULT TypeInfoObject::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
    *ppv = static_cast<ITypeInfo*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG TypeInfoObject::AddRef() noexcept {
  return ++refs_;
}

ULONG TypeInfoObject::Release() noexcept {
  // The count is kept in a local, as refs_ is gone after the delete.
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

namespace {

// Builds the TYPEDESC of a type reference into `node`, allocating inner nodes in `nodes`.
void describe(const LibraryModel& lib, const TypeRef& ref, bool by_ref, TYPEDESC& node,
              std::deque<TYPEDESC>& nodes) {
  // cur moves down the chain as levels are added. A by-reference VT_I4 gives VT_PTR, VT_I4; a
  // by-reference interface gives VT_PTR, VT_PTR, VT_USERDEFINED; an enum by value is
  // VT_USERDEFINED in node itself.
  TYPEDESC* cur = &node;
  if (by_ref) {
    cur->vt = VT_PTR;
    cur->lptdesc = &nodes.emplace_back();
    cur = cur->lptdesc;
  }
  const std::optional<std::size_t> found =
      ref.name.empty() ? std::nullopt : find_type_reference(lib, ref.name);
  // The 0 only fills the place when nothing was found; named is then null and href is not used.
  const std::size_t href = found.value_or(0);
  const TypeModel* named = found ? &type_at(lib, href) : nullptr;
  if (!named) {
    // A reference without a name, or with one the library does not know, falls back to its plain
    // type. VT_EMPTY stands for no type and is shown as VT_VOID.
    cur->vt = ref.vt == VT_EMPTY ? VARTYPE(VT_VOID) : ref.vt;
    cur->lptdesc = nullptr;
    return;
  }
  // Objects are held through pointers, so these kinds get one more level even when passed by
  // value.
  if (named->kind == TKIND_DISPATCH || named->kind == TKIND_INTERFACE ||
      named->kind == TKIND_COCLASS) {
    cur->vt = VT_PTR;
    cur->lptdesc = &nodes.emplace_back();
    cur = cur->lptdesc;
  }
  cur->vt = VT_USERDEFINED;
  cur->hreftype = static_cast<HREFTYPE>(href);
}

}  // namespace

HRESULT TypeInfoObject::GetTypeAttr(TYPEATTR** out) noexcept {
  if (!out) return E_POINTER;
  return guarded([&] {
    const TypeModel& t = type();
    const LibraryModel& lib = owner_->model();
    auto block = std::make_unique<Block>();
    TYPEATTR& a = block->attr;
    a.guid = t.guid;
    a.lcid = lib.lcid;
    a.memidConstructor = MEMBERID_NIL;
    a.memidDestructor = MEMBERID_NIL;
    a.typekind = t.kind;
    a.cFuncs = static_cast<WORD>(t.funcs.size());
    a.cVars = static_cast<WORD>(t.consts.size());
    const bool is_interface = t.kind == TKIND_DISPATCH || t.kind == TKIND_INTERFACE;
    // Has to agree with GetRefTypeOfImplType: a coclass counts its listed interfaces, an interface
    // has IDispatch as its one base, and IDispatch itself has none.
    a.cImplTypes = static_cast<WORD>(t.kind == TKIND_COCLASS                   ? t.impls.size()
                                     : is_interface && t.guid != IID_IDispatch ? 1
                                                                               : 0);
    const bool dual = t.flags & TYPEFLAG_FDUAL;
    // The size covers the inherited slots, plus one slot a function when dual: with 3 functions (7
    // + 3) * 8 = 80 bytes, otherwise 56.
    a.cbSizeVft = static_cast<WORD>(
        is_interface ? (DispatchSlots + (dual ? t.funcs.size() : 0)) * PointerSize : 0);
    a.cbSizeInstance = t.kind == TKIND_ENUM ? 4 : PointerSize;
    a.cbAlignment = t.kind == TKIND_ENUM ? 4 : PointerSize;
    a.wTypeFlags = t.flags;
    a.wMajorVerNum = lib.major;
    a.wMinorVerNum = lib.minor;
    if (t.kind == TKIND_ALIAS) describe(lib, t.alias, false, a.tdescAlias, block->nodes);
    *out = &a;
    // The pointer handed out is the key by which ReleaseTypeAttr finds the block. Moving the block
    // into the map changes its owner but not its address.
    blocks_[&a] = std::move(block);
  });
}

HRESULT TypeInfoObject::GetTypeComp(ITypeComp** comp) noexcept {
  if (comp) *comp = nullptr;
  return E_NOTIMPL;
}

// index counts rows of the model, not distinct members: a property's get and put are two rows with
// one id.
HRESULT TypeInfoObject::GetFuncDesc(UINT index, FUNCDESC** out) noexcept {
  if (!out) return E_POINTER;
  const TypeModel& t = type();
  if (index >= t.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
  return guarded([&] {
    const FuncModel& f = t.funcs[index];
    const LibraryModel& lib = owner_->model();
    auto block = std::make_unique<Block>();
    FUNCDESC& d = block->func;
    d.memid = f.id;
    d.funckind = FUNC_DISPATCH;
    d.invkind = f.kind;
    d.callconv = CC_STDCALL;
    d.cParams = static_cast<SHORT>(f.params.size());
    // The row's place in the table after the inherited slots: index 2 gives (7 + 2) * 8 = 72.
    // Without the dual flag there is no slot to name.
    d.oVft =
        static_cast<SHORT>((t.flags & TYPEFLAG_FDUAL) ? (DispatchSlots + index) * PointerSize : 0);
    d.wFuncFlags = f.flags;
    // Sized once before any address is taken, as growing the vector later would move the elements
    // lprgelemdescParam points to.
    block->params.resize(f.params.size());
    for (std::size_t i = 0; i < f.params.size(); ++i) {
      const ParamModel& p = f.params[i];
      ELEMDESC& e = block->params[i];
      describe(lib, p.type, p.by_ref, e.tdesc, block->nodes);
      e.paramdesc.pparamdescex = nullptr;
      // A parameter always counts as input, and a by-reference one as output too. Optional and by
      // reference gives 1 | 2 | 0x10 = 0x13.
      e.paramdesc.wParamFlags = static_cast<USHORT>(
          PARAMFLAG_FIN | (p.by_ref ? PARAMFLAG_FOUT : 0) | (p.optional ? PARAMFLAG_FOPT : 0));
      if (p.optional) ++d.cParamsOpt;
    }
    d.lprgelemdescParam = block->params.empty() ? nullptr : block->params.data();
    describe(lib, f.result, false, d.elemdescFunc.tdesc, block->nodes);
    *out = &d;
    blocks_[&d] = std::move(block);
  });
}

HRESULT TypeInfoObject::GetVarDesc(UINT index, VARDESC** out) noexcept {
  if (!out) return E_POINTER;
  const TypeModel& t = type();
  if (index >= t.consts.size()) return TYPE_E_ELEMENTNOTFOUND;
  return guarded([&] {
    auto block = std::make_unique<Block>();
    VARDESC& d = block->var;
    // Constants have no id in the model, so one is made from their position; GetNames and
    // GetDocumentation subtract ConstIdBase to get back to it.
    d.memid = ConstIdBase + static_cast<MEMBERID>(index);
    d.varkind = VAR_CONST;
    block->value.vt = VT_I4;
    block->value.lVal = t.consts[index].value;
    // The value lives in the same block, so it goes when the description is released.
    d.lpvarValue = &block->value;
    d.elemdescVar.tdesc.vt = VT_I4;
    *out = &d;
    blocks_[&d] = std::move(block);
  });
}

HRESULT TypeInfoObject::GetNames(MEMBERID memid, BSTR* names, UINT max_names,
                                 UINT* count) noexcept {
  if (!names || !count) return E_POINTER;
  *count = 0;
  const TypeModel& t = type();
  // The comparison comes first so that the difference cannot be negative. Constants are tried
  // before functions, so in a type with constants a function id in this range would be hidden.
  if (memid >= ConstIdBase && static_cast<std::size_t>(memid - ConstIdBase) < t.consts.size()) {
    if (max_names > 0) {
      names[0] = alloc(t.consts[memid - ConstIdBase].name);
      *count = 1;
    }
    return S_OK;
  }
  // The row with the most named parameters tells the most (a property's get and put).
  const FuncModel* best = nullptr;
  std::size_t best_named = 0;
  for (const FuncModel& f : t.funcs) {
    if (f.id != memid) continue;
    std::size_t named = 0;
    for (const ParamModel& p : f.params) named += p.name.empty() ? 0 : 1;
    // Of a get with no named parameter and a put with one, the put is taken. A tie keeps the
    // earlier row.
    if (!best || named > best_named) {
      best = &f;
      best_named = named;
    }
  }
  if (!best) return TYPE_E_ELEMENTNOTFOUND;
  if (max_names == 0) return S_OK;
  // The member's own name comes first, then its named parameters in order, as far as max_names
  // allows. The caller frees them.
  names[(*count)++] = alloc(best->name);
  for (const ParamModel& p : best->params)
    if (!p.name.empty() && *count < max_names) names[(*count)++] = alloc(p.name);
  return S_OK;
}

HRESULT TypeInfoObject::GetRefTypeOfImplType(UINT index, HREFTYPE* ref) noexcept {
  if (!ref) return E_POINTER;
  const TypeModel& t = type();
  const LibraryModel& lib = owner_->model();
  std::u16string_view target;
  if (t.kind == TKIND_COCLASS) {
    if (index >= t.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    target = t.impls[index].name;
  } else if ((t.kind == TKIND_DISPATCH || t.kind == TKIND_INTERFACE) && index == 0 &&
             t.guid != IID_IDispatch) {
    target = u"IDispatch";
  } else {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // The model links types by name, so the target must be among the library's own or imported
  // types. That holds for IDispatch too: without an entry for it, the base of an interface is not
  // found.
  const std::optional<std::size_t> found = find_type_reference(lib, target);
  if (!found) return TYPE_E_ELEMENTNOTFOUND;
  *ref = static_cast<HREFTYPE>(*found);
  return S_OK;
}

HRESULT TypeInfoObject::GetImplTypeFlags(UINT index, INT* flags) noexcept {
  if (!flags) return E_POINTER;
  const TypeModel& t = type();
  if (t.kind == TKIND_COCLASS) {
    if (index >= t.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = t.impls[index].flags;
    return S_OK;
  }
  if (index == 0 && (t.kind == TKIND_DISPATCH || t.kind == TKIND_INTERFACE)) {
    *flags = 0;
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

// names[0] is the member and the others are its parameters. An unknown parameter makes the result
// DISP_E_UNKNOWNNAME, but the ids that were found are still filled in.
HRESULT TypeInfoObject::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) noexcept {
  if (count == 0) return S_OK;
  if (!names || !ids || !names[0]) return E_POINTER;
  const TypeModel& t = type();
  // Marks all ids as unresolved; the parameter loop below tests for this mark.
  for (UINT i = 0; i < count; ++i) ids[i] = MEMBERID_NIL;
  auto view = [](LPOLESTR s) {
    std::size_t n = 0;
    while (s && s[n]) ++n;
    return std::u16string_view(s, n);
  };
  const FuncModel* found = nullptr;
  for (const FuncModel& f : t.funcs)
    if (names_equal(f.name, view(names[0]))) {
      // Rows of one name may differ in parameters. The longest is taken, so that a put's extra
      // parameter can be found by name as well.
      if (!found || found->params.size() < f.params.size()) found = &f;
    }
  if (!found) {
    for (std::size_t i = 0; i < t.consts.size(); ++i)
      if (names_equal(t.consts[i].name, view(names[0]))) {
        ids[0] = ConstIdBase + static_cast<MEMBERID>(i);
        // A constant takes no parameters, so any further name is unknown.
        return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
    return DISP_E_UNKNOWNNAME;
  }
  ids[0] = found->id;
  HRESULT result = S_OK;
  for (UINT i = 1; i < count; ++i) {
    for (std::size_t k = 0; k < found->params.size(); ++k)
      if (!found->params[k].name.empty() && names_equal(found->params[k].name, view(names[i])))
        ids[i] = static_cast<MEMBERID>(k);
    if (ids[i] == MEMBERID_NIL) result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

HRESULT TypeInfoObject::Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excepinfo, UINT* arg_err) noexcept {
  // Only dispatch interfaces are described here, so the instance is an IDispatch.
  const TypeModel& t = type();
  // The pointer is cast without a check, so it must really point to an IDispatch. The call goes on
  // to the object's own Invoke; an object that implements Invoke by calling this method would
  // recurse without end.
  if (!instance) return E_INVALIDARG;
  if (t.kind != TKIND_DISPATCH) return TYPE_E_INVALIDSTATE;
  return static_cast<IDispatch*>(instance)->Invoke(memid, GUID_NULL, owner_->model().lcid, flags,
                                                   params, result, excepinfo, arg_err);
}

HRESULT TypeInfoObject::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* help_context,
                                         BSTR* help_file) noexcept {
  const TypeModel& t = type();
  if (help_context) *help_context = 0;
  if (help_file) *help_file = nullptr;
  // MEMBERID_NIL asks about the type itself rather than one of its members.
  if (memid == MEMBERID_NIL) {
    set_out(name, t.name);
    set_out(doc, t.help);
    return S_OK;
  }
  if (memid >= ConstIdBase && static_cast<std::size_t>(memid - ConstIdBase) < t.consts.size()) {
    set_out(name, t.consts[memid - ConstIdBase].name);
    set_out(doc, u"");
    return S_OK;
  }
  for (const FuncModel& f : t.funcs)
    if (f.id == memid) {
      set_out(name, f.name);
      set_out(doc, f.help);
      return S_OK;
    }
  // The outputs are cleared on failure too, so a caller that frees them regardless does not free a
  // stray pointer.
  if (name) *name = nullptr;
  if (doc) *doc = nullptr;
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfoObject::GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) noexcept {
  return E_NOTIMPL;
}

HRESULT TypeInfoObject::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) noexcept {
  return owner_->type_info_at(ref, info);
}

HRESULT TypeInfoObject::AddressOfMember(MEMBERID, INVOKEKIND, void** address) noexcept {
  if (address) *address = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeInfoObject::CreateInstance(IUnknown*, REFIID, void** object) noexcept {
  // Cleared although nothing is made, so the caller is not left with an uninitialized pointer.
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeInfoObject::GetMops(MEMBERID, BSTR* mops) noexcept {
  if (mops) *mops = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeInfoObject::GetContainingTypeLib(ITypeLib** lib, UINT* index) noexcept {
  if (!lib) return E_POINTER;
  *lib = lib_.get();
  (*lib)->AddRef();
  // The same number that type() uses to find this type in the model.
  if (index) *index = static_cast<UINT>(href_);
  return S_OK;
}

void TypeInfoObject::ReleaseTypeAttr(TYPEATTR* attr) noexcept {
  // Frees the whole block, so pointers taken from the description, such as a chain of inner
  // TYPEDESCs, end with it. A pointer that is not in the map changes nothing.
  blocks_.erase(attr);
}
void TypeInfoObject::ReleaseFuncDesc(FUNCDESC* desc) noexcept {
  blocks_.erase(desc);
}
void TypeInfoObject::ReleaseVarDesc(VARDESC* desc) noexcept {
  blocks_.erase(desc);
}

}  // namespace ole
