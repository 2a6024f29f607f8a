// A console script host on the system's script engines (IActiveScript, IActiveScriptParse):
//   script_host FILE.vbs|FILE.js
// The script sees one named item, WScript, with
//   Echo(values...)                 prints the values on one line of standard output;
//   CreateObject(progid[, prefix])  creates an object by ProgID; with a prefix, as ConnectObject;
//   ConnectObject(object, prefix)   the object's events call the script's procedures named
//                                   prefix + event name (box_Change for the prefix "box_");
//   DisconnectObject(object)        stops them.
// Events reach the script through a sink of this host, so they do not depend on the engine's
// own binding of named items. Every script error is printed with its file, line and column,
// and any error makes the exit code 1; 2 means the host could not start the script.
// clang-format off
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>
// The script engines' interface identifiers are defined here; the import libraries lack them.
#include <initguid.h>
#include <activscp.h>
// clang-format on

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The length is explicit, so embedded zero characters survive and no terminator is counted. The
// first call measures, the second fills: one UTF-16 unit for é gives size 2. Zero must return
// early because the API rejects a length of 0.
std::string utf8(const wchar_t* s, size_t n) {
  if (n == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), out.data(), size, nullptr, nullptr);
  return out;
}
// A null BSTR is a legal empty string, and a BSTR carries its own length, so it is not scanned for
// a terminator.
std::string utf8(BSTR s) { return s ? utf8(s, SysStringLen(s)) : std::string(); }
std::string utf8(const std::wstring& s) { return utf8(s.data(), s.size()); }

// Mirror of utf8 with the same measure-then-fill steps. With flags 0, malformed UTF-8 is converted
// with replacements instead of being refused.
std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), size);
  return out;
}

// Flushing after each line keeps standard output and standard error in the order the script
// produced them, even when both go to one file or pipe.
void print_line(FILE* to, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), to);
  std::fputc('\n', to);
  std::fflush(to);
}

// Ten characters and the terminator fit in the buffer; E_FAIL, for example, becomes 0x80004005.
std::string hex(HRESULT h) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(h));
  return buf;
}

// Releases on scope exit; the host needs nothing more of a smart pointer.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }
  // Clearing p makes a second reset, or the destructor after a reset, do nothing.
  void reset() {
    if (p) p->Release();
    p = nullptr;
  }
  // For out parameters: the old reference is released before the address is handed out, so a Ref
  // that is filled again does not leak. Do not use it merely to read the pointer, since it empties
  // the Ref.
  T** put() { return reset(), &p; }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// The value of an argument, with a by-reference variant followed; nullptr when absent.
VARIANT* deref(VARIANT* v) {
  while (v && v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  // VBScript passes variables this way. Other by-reference types, such as VT_BYREF | VT_DISPATCH,
  // are returned as they are and left to the caller.
  return v;
}

// Reference counting for objects whose life the host ends itself.
template <class Base>
class Counted : public Base {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = InterlockedDecrement(&refs_);
    // The count is kept in a local because refs_ is gone once the object is deleted. The virtual
    // destructor makes this delete run the derived class's cleanup.
    if (n == 0) delete this;
    return n;
  }
  virtual ~Counted() = default;

 private:
  // Starts at 1: whoever calls new owns that reference and gives it up with Release.
  LONG refs_ = 1;
};

class Host;

// Forwards the events of one object to the script procedures prefix + event name; events
// without such a procedure are ignored, as a script host does.
class EventSink final : public Counted<IDispatch> {
 public:
  // The sink takes its own references to the source and the type information, so the caller may
  // release its pointers right after construction.
  EventSink(Host* host, IDispatch* source, const IID& events, ITypeInfo* names,
            std::wstring prefix)
      : host_(host), source_(source), events_(events), names_(names), prefix_(std::move(prefix)) {
    source_->AddRef();
    names_->AddRef();
  }
  ~EventSink() override {
    names_->Release();
    source_->Release();
  }
  HRESULT connect();
  // The source's connection point normally holds a reference to the sink while the sink holds the
  // source, a cycle that Unadvise breaks. Releasing the sink without this call would leave both
  // alive. Calling it twice is harmless, as point_ is null after the first time.
  void disconnect() {
    if (point_) point_->Unadvise(cookie_);
    point_.reset();
  }
  // Borrowed pointer, used for comparing identity; no reference is added.
  IDispatch* source() const { return source_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // The event interface's own IID must be accepted too, since a connection point may ask for
    // exactly that interface during Advise. Events still arrive through IDispatch::Invoke.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == events_) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    return *out = nullptr, E_NOTIMPL;
  }
  // The source fires events by DISPID, so name lookup on the sink is not needed; Invoke turns the
  // id back into a name.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override;

 private:
  // Borrowed. The host must outlive the connection, because Invoke reaches the engine and the
  // error count through it.
  Host* host_;
  IDispatch* source_;
  IID events_;
  ITypeInfo* names_;
  std::wstring prefix_;
  // Set while the sink is advised and null otherwise; cookie_ has meaning only while this is set.
  Ref<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

// One object plays both roles: the WScript object that the script calls through GetIDsOfNames and
// Invoke, and the site that the engine calls for named items and errors. It also owns the event
// sinks and the error count from which run derives the exit code.
class Host final : public IDispatch, public IActiveScriptSite {
 public:
  Host(std::wstring file) : file_(std::move(file)) {}
  ~Host() { disconnect_all(); }

  // The host object and the site live on main's stack; the engine's references do not end them.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  // Constant results, so a Release from the engine cannot delete a stack object. It also means
  // that QueryInterface and GetItemInfo may hand out pointers without calling AddRef.
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // There are two IUnknown bases here. IUnknown is always answered through the IDispatch one,
    // because COM compares IUnknown pointers to decide whether two references are the same object.
    if (iid == IID_IUnknown || iid == IID_IDispatch)
      *out = static_cast<IDispatch*>(this);
    else if (iid == IID_IActiveScriptSite)
      *out = static_cast<IActiveScriptSite*>(this);
    else
      return *out = nullptr, E_NOINTERFACE;
    return S_OK;
  }

  // ---- IDispatch of the WScript object ----
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    return *out = nullptr, E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    HRESULT h = S_OK;
    // Only names[0] can be a member. Further entries are names of arguments, which no member
    // supports, so each gets DISPID_UNKNOWN and the call fails. The comparison ignores case, so
    // wscript.echo works from VBScript.
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      if (i == 0)
        for (const Member& m : members)
          if (lstrcmpiW(names[0], m.name) == 0) ids[0] = m.id;
      if (ids[i] == DISPID_UNKNOWN) h = DISP_E_UNKNOWNNAME;
    }
    return h;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT*) override;

  // ---- IActiveScriptSite ----
  HRESULT STDMETHODCALLTYPE GetLCID(LCID* lcid) override { return *lcid = 0x409, S_OK; }
  HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** unknown,
                                        ITypeInfo** type_info) override {
    // Must match the name that run passes to AddNamedItem; the engine asks for the object behind
    // that name here.
    if (lstrcmpiW(name, L"WScript") != 0) return TYPE_E_ELEMENTNOTFOUND;
    if (mask & SCRIPTINFO_IUNKNOWN) *unknown = static_cast<IDispatch*>(this);
    if (mask & SCRIPTINFO_ITYPEINFO) *type_info = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR* version) override {
    return *version = nullptr, E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError* error) override;
  HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }

  void set_engine(IActiveScript* engine) { engine_ = engine; }
  IActiveScript* engine() const { return engine_; }
  void report(const std::string& message) {
    // The count decides the exit code, and run also uses it to avoid a second message for a
    // failure already reported.
    ++errors_;
    print_line(stderr, utf8(file_) + ": " + message);
  }
  int errors() const { return errors_; }
  void disconnect_all() {
    // Disconnect first, then drop the creator's reference; the sink may be deleted by that
    // Release.
    for (EventSink* s : sinks_) s->disconnect(), s->Release();
    sinks_.clear();
  }

 private:
  // Numbering starts at 1 because DISPID 0 is DISPID_VALUE, the default member, which this object
  // does not have.
  enum : DISPID { Echo = 1, CreateObject, ConnectObject, DisconnectObject };
  struct Member {
    const wchar_t* name;
    DISPID id;
  };
  static constexpr Member members[] = {{L"Echo", Echo},
                                       {L"CreateObject", CreateObject},
                                       {L"ConnectObject", ConnectObject},
                                       {L"DisconnectObject", DisconnectObject}};

  HRESULT connect(IDispatch* object, const std::wstring& prefix);
  // With an EXCEPINFO the script gets a runtime error with source and description, which it can
  // trap; the caller then owns the two strings. Without one, the bare HRESULT is all that can be
  // passed on.
  HRESULT fail(EXCEPINFO* info, HRESULT h, const wchar_t* what) {
    if (info) {
      *info = EXCEPINFO{};
      info->scode = h;
      info->bstrSource = SysAllocString(L"WScript");
      info->bstrDescription = SysAllocString(what);
      return DISP_E_EXCEPTION;
    }
    return h;
  }

  std::wstring file_;
  // Borrowed from the Ref in run, which also closes the engine.
  IActiveScript* engine_ = nullptr;
  std::vector<EventSink*> sinks_;
  int errors_ = 0;
};

// The name of the event's procedure comes from the source interface's type information.
HRESULT EventSink::Invoke(DISPID id, REFIID, LCID lcid, WORD, DISPPARAMS* params,
                          VARIANT* result, EXCEPINFO*, UINT*) {
  BSTR name = nullptr;
  UINT found = 0;
  // An id without a name in the type information is ignored, and the source sees success.
  if (FAILED(names_->GetNames(id, &name, 1, &found)) || found == 0) return S_OK;
  std::wstring procedure = prefix_ + std::wstring(name, SysStringLen(name));
  SysFreeString(name);
  Ref<IDispatch> script;
  // A null item name asks for the script's global namespace, where its top-level procedures are.
  // It is fetched for each event, so procedures defined after the connection are found as well.
  if (FAILED(host_->engine()->GetScriptDispatch(nullptr, script.put()))) return S_OK;
  LPOLESTR names[] = {procedure.data()};
  DISPID target = DISPID_UNKNOWN;
  if (FAILED(script->GetIDsOfNames(IID_NULL, names, 1, lcid, &target))) return S_OK;
  EXCEPINFO info{};
  // The parameters go through untouched: they keep their reversed order, and a by-reference
  // argument still points at the source's variable, so the procedure can change it.
  const HRESULT h =
      script->Invoke(target, IID_NULL, lcid, DISPATCH_METHOD, params, result, &info, nullptr);
  // An error inside the procedure has gone to OnScriptError already; a failure that the
  // engine did not report (a wrong number of parameters, say) is reported here.
  constexpr HRESULT reported = static_cast<HRESULT>(SCRIPT_E_REPORTED);
  if (FAILED(h) && h != reported && info.scode != reported)
    host_->report("event procedure " + utf8(procedure) + " failed: " +
                  (info.bstrDescription ? utf8(info.bstrDescription) : hex(h)));
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  // The source is told of success even when the procedure failed; the failure shows up in the
  // host's error count instead.
  return S_OK;
}

HRESULT EventSink::connect() {
  Ref<IConnectionPointContainer> container;
  HRESULT h = source_->QueryInterface(IID_IConnectionPointContainer, container.put_void());
  if (SUCCEEDED(h)) h = container->FindConnectionPoint(events_, point_.put());
  if (SUCCEEDED(h)) h = point_->Advise(static_cast<IDispatch*>(this), &cookie_);
  // Without this, a found point whose Advise failed would later be given an Unadvise with a cookie
  // that was not issued.
  if (FAILED(h)) point_.reset();
  return h;
}

// The default source interface of the object's class: its IID and its type information.
HRESULT Host::connect(IDispatch* object, const std::wstring& prefix) {
  Ref<IProvideClassInfo> provider;
  Ref<ITypeInfo> coclass;
  // The class information is the route to the event interface, so an object without
  // IProvideClassInfo cannot be connected and its error is returned.
  HRESULT h = object->QueryInterface(IID_IProvideClassInfo, provider.put_void());
  if (SUCCEEDED(h)) h = provider->GetClassInfo(coclass.put());
  if (FAILED(h)) return h;
  TYPEATTR* attr = nullptr;
  if (FAILED(h = coclass->GetTypeAttr(&attr))) return h;
  // The count is copied because attr belongs to the type information and is invalid after
  // ReleaseTypeAttr.
  const WORD impl_count = attr->cImplTypes;
  coclass->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < impl_count; ++i) {
    INT impl_flags = 0;
    HREFTYPE ref = 0;
    Ref<ITypeInfo> events;
    // Both flags must be set: a default interface that is not a source is the one scripts call,
    // and a non-default source is skipped. An entry whose type information cannot be read is
    // skipped too.
    if (FAILED(coclass->GetImplTypeFlags(i, &impl_flags)) ||
        (impl_flags & (IMPLTYPEFLAG_FSOURCE | IMPLTYPEFLAG_FDEFAULT)) !=
            (IMPLTYPEFLAG_FSOURCE | IMPLTYPEFLAG_FDEFAULT) ||
        FAILED(coclass->GetRefTypeOfImplType(i, &ref)) ||
        FAILED(coclass->GetRefTypeInfo(ref, events.put())) ||
        FAILED(events->GetTypeAttr(&attr)))
      continue;
    const IID iid = attr->guid;
    events->ReleaseTypeAttr(attr);
    auto* sink = new EventSink(this, object, iid, events.p, prefix);
    if (FAILED(h = sink->connect())) {
      // Drops the creator's reference, which deletes the sink when nothing else holds it. Only
      // connected sinks enter sinks_.
      sink->Release();
      return h;
    }
    sinks_.push_back(sink);
    return S_OK;
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT Host::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* info, UINT*) {
  // A call whose value is used may arrive as method and property-get combined, so the method bit
  // is tested rather than compared for equality. Plain property access is refused.
  if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  // Arguments in call order; Echo takes any number.
  std::vector<VARIANT*> args;
  // COM stores arguments last first: for Echo("a", "b"), rgvarg[0] is "b", and counting down from
  // index 1 gives args "a", "b". The pointers are borrowed from params and valid for this call
  // only.
  for (UINT i = params->cArgs; i-- > 0;) args.push_back(deref(&params->rgvarg[i]));
  auto text = [](VARIANT* v, std::wstring& out) {
    VARIANT s;
    VariantInit(&s);
    // VariantChangeType cannot turn Null into a string, so it is spelled out here.
    // VARIANT_ALPHABOOL below gives True or False in place of -1 or 0.
    if (v->vt == VT_NULL) return out = L"Null", S_OK;
    const HRESULT h = VariantChangeType(&s, v, VARIANT_ALPHABOOL, VT_BSTR);
    if (SUCCEEDED(h)) out.assign(s.bstrVal, SysStringLen(s.bstrVal));
    VariantClear(&s);
    return h;
  };
  // Returns a borrowed pointer, or null for anything that is not an object.
  auto object = [](VARIANT* v) -> IDispatch* {
    if (v->vt == VT_DISPATCH) return v->pdispVal;
    if (v->vt == (VT_DISPATCH | VT_BYREF)) return *v->ppdispVal;
    return nullptr;
  };
  switch (id) {
    case Echo: {
      std::wstring line;
      for (size_t i = 0; i < args.size(); ++i) {
        std::wstring part;
        // A value with no text form, such as an array, prints as a question mark, and the rest of
        // the line still appears.
        if (FAILED(text(args[i], part))) part = L"?";
        line += (i ? L" " : L"") + part;
      }
      print_line(stdout, utf8(line));
      return S_OK;
    }
    case CreateObject: {
      std::wstring progid, prefix;
      if (args.empty() || args.size() > 2) return DISP_E_BADPARAMCOUNT;
      if (FAILED(text(args[0], progid)) || (args.size() == 2 && FAILED(text(args[1], prefix))))
        return DISP_E_TYPEMISMATCH;
      CLSID clsid;
      Ref<IDispatch> created;
      HRESULT h = CLSIDFromProgID(progid.c_str(), &clsid);
      if (SUCCEEDED(h))
        h = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                             IID_IDispatch, created.put_void());
      if (FAILED(h)) return fail(info, h, (L"cannot create " + progid).c_str());
      // An empty prefix means no connection. If connecting fails, the whole call fails and the Ref
      // releases the new object.
      if (!prefix.empty() && FAILED(h = connect(created.p, prefix)))
        return fail(info, h, (L"cannot connect to the events of " + progid).c_str());
      // The result is null when the script ignores the return value. The Ref then releases the
      // object, though a sink made above still keeps it alive through its own reference.
      if (result) {
        VariantInit(result);
        result->vt = VT_DISPATCH;
        result->pdispVal = created.p;
        // The reference now belongs to the caller's variant; clearing p stops the Ref from
        // releasing it.
        created.p = nullptr;
      }
      return S_OK;
    }
    case ConnectObject: {
      std::wstring prefix;
      if (args.size() != 2) return DISP_E_BADPARAMCOUNT;
      IDispatch* target = object(args[0]);
      if (!target || FAILED(text(args[1], prefix))) return DISP_E_TYPEMISMATCH;
      // Here an empty prefix is accepted, and procedures then bear the bare event names.
      // Connecting an object twice adds a second sink, so each event calls its procedures twice.
      const HRESULT h = connect(target, prefix);
      return FAILED(h) ? fail(info, h, L"cannot connect to the object's events") : S_OK;
    }
    case DisconnectObject: {
      if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
      IDispatch* target = object(args[0]);
      if (!target) return DISP_E_TYPEMISMATCH;
      // Removes every sink of the object, whatever its prefix; an object with none still yields
      // S_OK. The sink's reference keeps the source alive, so its address cannot have been reused
      // by another object.
      for (auto it = sinks_.begin(); it != sinks_.end();) {
        if ((*it)->source() == target) {
          (*it)->disconnect();
          (*it)->Release();
          it = sinks_.erase(it);
        } else {
          ++it;
        }
      }
      return S_OK;
    }
  }
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT Host::OnScriptError(IActiveScriptError* error) {
  EXCEPINFO info{};
  DWORD context = 0;
  ULONG line = 0;
  LONG column = 0;
  BSTR source_line = nullptr;
  error->GetExceptionInfo(&info);
  // An engine may postpone filling in the texts; they must be requested before any field is read.
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  error->GetSourcePosition(&context, &line, &column);
  error->GetSourceLineText(&source_line);
  // Some errors carry only the 16-bit wCode. It is widened to the usual script form: code 11
  // becomes 0x800A000B.
  const HRESULT code = info.scode ? info.scode : MAKE_HRESULT(1, FACILITY_CONTROL, info.wCode);
  std::string message = "(";
  message += std::to_string(line + 1);
  message += ", ";
  message += std::to_string(column + 1);
  message += "): ";
  if (info.bstrSource) message += utf8(info.bstrSource) + ": ";
  message += info.bstrDescription ? utf8(info.bstrDescription) : "error";
  message += " (" + hex(code) + ")";
  // The engine may have no source text to give; source_line then stays null and the extra line is
  // left out.
  if (source_line && SysStringLen(source_line)) message += "\n    " + utf8(source_line);
  report(message);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  SysFreeString(source_line);
  return S_OK;
}

bool read_file(const std::wstring& path, std::string& out) {
  // Binary mode keeps the bytes as stored, so the check for a byte order mark and the UTF-8
  // conversion see the real content.
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return false;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  std::fclose(f);
  return true;
}

int run(const std::wstring& path) {
  const size_t dot = path.find_last_of(L'.');
  // The extension runs from the last dot of the whole path: a.b.vbs gives .vbs, while dir.x\file
  // gives .x\file and is refused below. Case is ignored.
  const std::wstring ext = dot == std::wstring::npos ? L"" : path.substr(dot);
  const wchar_t* language = lstrcmpiW(ext.c_str(), L".vbs") == 0  ? L"VBScript"
                            : lstrcmpiW(ext.c_str(), L".js") == 0 ? L"JScript"
                                                                  : nullptr;
  if (!language) {
    print_line(stderr, utf8(path) + ": not a .vbs or .js file");
    return 2;
  }
  std::string bytes;
  if (!read_file(path, bytes)) {
    print_line(stderr, utf8(path) + ": cannot be read");
    return 2;
  }
  // The UTF-8 byte order mark would otherwise become the first character of the script. A file
  // shorter than three bytes simply compares unequal.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  const std::wstring code = wide(bytes);

  // Declared before the engine's Refs, so it is destroyed after them and the engine's pointer to
  // its site stays valid until the engine is released.
  Host host(path);
  CLSID clsid;
  Ref<IActiveScript> engine;
  Ref<IActiveScriptParse> parse;
  HRESULT h = CLSIDFromProgID(language, &clsid);
  if (SUCCEEDED(h))
    h = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                         engine.put_void());
  if (SUCCEEDED(h)) h = engine->QueryInterface(IID_IActiveScriptParse, parse.put_void());
  if (FAILED(h)) {
    print_line(stderr, utf8(path) + ": the script engine " + utf8(std::wstring(language)) +
                           " is not available (" + hex(h) + ")");
    return 2;
  }
  host.set_engine(engine.p);
  // Names the call in progress, for the message if it fails. Each later step is skipped once h
  // holds a failure.
  const char* step = "SetScriptSite";
  if (SUCCEEDED(h = engine->SetScriptSite(&host))) {
    step = "InitNew";
    h = parse->InitNew();
  }
  if (SUCCEEDED(h)) {
    step = "AddNamedItem";
    // The item must exist before the code runs. It is visible by name but its members are not
    // global, so scripts write WScript.Echo, not Echo.
    h = engine->AddNamedItem(L"WScript", SCRIPTITEM_ISVISIBLE);
  }
  if (SUCCEEDED(h)) {
    step = "SetScriptState";
    h = engine->SetScriptState(SCRIPTSTATE_STARTED);
  }
  if (SUCCEEDED(h)) {
    // Runs the script's global code at once; errors arrive through OnScriptError.
    step = "ParseScriptText";
    EXCEPINFO info{};
    h = parse->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0,
                               SCRIPTTEXT_ISVISIBLE, nullptr, &info);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  }
  // A script error has usually been printed by OnScriptError and also makes h a failure; this line
  // speaks up only when nothing has been reported.
  if (FAILED(h) && host.errors() == 0) host.report(std::string(step) + " failed: " + hex(h));
  // Sinks go before Close because their Invoke still needs a working engine. Nothing waits for
  // messages after the global code, so a script that expects later events must keep itself
  // running.
  host.disconnect_all();
  engine->Close();
  return host.errors() == 0 && SUCCEEDED(h) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    print_line(stderr, "usage: script_host FILE.vbs|FILE.js");
    return 2;
  }
  if (FAILED(CoInitialize(nullptr))) return 2;
  // All COM references are locals of run, so they are released before CoUninitialize.
  const int status = run(argv[1]);
  CoUninitialize();
  return status;
}
