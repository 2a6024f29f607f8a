"""Late-bound objects: members read from the object's type information into a Python
class (so dir() and help() show them), calls through IDispatch::Invoke, and ComError."""

import ctypes
import inspect
from ctypes import POINTER, byref, c_int32, c_uint16, c_uint32, c_void_p, cast

from . import _runtime as rt
from ._runtime import (DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT,
                       DISPATCH_PROPERTYPUTREF, GUID, HRESULT, VARIANT, VT_BYREF, VT_EMPTY,
                       VT_VARIANT, vcall)


class ComError(Exception):
    """An automation error: `hresult` (the member's error as a signed 32-bit HRESULT),
    `number` (the error number a host shows: the low word of a control error, else the
    HRESULT), `description` and `source`."""

    def __init__(self, hresult, description="", source=""):
        self.hresult = rt.hresult(hresult)
        unsigned = self.hresult & 0xFFFFFFFF
        self.number = unsigned & 0xFFFF if (unsigned >> 16) & 0x1FFF == 10 else self.hresult
        self.description = description
        self.source = source
        super().__init__(self.hresult, description)

    def __str__(self):
        text = "0x%08X (error %d)" % (self.hresult & 0xFFFFFFFF, self.number)
        return text + (": " + self.description if self.description else "")


_STANDARD_TEXTS = {
    rt.DISP_E_UNKNOWNNAME: "Unknown name",
    rt.DISP_E_MEMBERNOTFOUND: "Member not found",
    rt.hresult(0x80020005): "Type mismatch",
    rt.hresult(0x8002000E): "Invalid number of parameters",
    rt.hresult(0x8002000A): "Overflow",
    rt.hresult(0x800401F3): "Invalid class string",
    rt.hresult(0x80040154): "Class not registered",
}


def check(h, what=""):
    h = rt.hresult(h)
    if h < 0:
        raise ComError(h, what or _STANDARD_TEXTS.get(h, ""))
    return h

# ---- Type information --------------------------------------------------------------------

_VT_NAMES = {rt.VT_BOOL: "Boolean", rt.VT_I2: "Integer", rt.VT_I4: "Long", rt.VT_R4: "Single",
             rt.VT_R8: "Double", rt.VT_BSTR: "String", rt.VT_VARIANT: "Variant",
             rt.VT_DISPATCH: "Object", rt.VT_UNKNOWN: "Unknown", rt.VT_CY: "Currency",
             rt.VT_DATE: "Date", rt.VT_UI1: "Byte", rt.VT_VOID: "", rt.VT_EMPTY: ""}


def _documentation(info, memid):
    name, doc = c_void_p(), c_void_p()
    h = vcall(info, 12, HRESULT, [c_int32, POINTER(c_void_p), POINTER(c_void_p), c_void_p,
                                  c_void_p], memid, byref(name), byref(doc), None, None)
    if h != rt.S_OK:
        return "", ""
    return rt.take_bstr(name.value), rt.take_bstr(doc.value)


def _type_attr(info):
    attr = POINTER(rt.TYPEATTR)()
    check(vcall(info, 3, HRESULT, [POINTER(POINTER(rt.TYPEATTR))], byref(attr)))
    try:
        a = attr.contents
        return {"guid": GUID.from_buffer_copy(a.guid), "kind": a.typekind, "funcs": a.cFuncs,
                "impls": a.cImplTypes, "alias": (a.tdescAlias.vt, a.tdescAlias.ref)}
    finally:
        vcall(info, 19, None, [POINTER(rt.TYPEATTR)], attr)


def _ref_info(info, href):
    out = c_void_p()
    check(vcall(info, 14, HRESULT, [c_uint32, POINTER(c_void_p)], href & 0xFFFFFFFF, byref(out)))
    return out.value


def _resolve(info, vt, ref, depth=0):
    """(travelling VARTYPE, readable name, pointer levels above the value) of a TYPEDESC.
    An interface's own pointer is part of its value, so it counts -1."""
    if vt == rt.VT_PTR and ref and depth < 8:
        inner = cast(c_void_p(ref), POINTER(rt.TYPEDESC)).contents
        travel, name, pointers = _resolve(info, inner.vt, inner.ref, depth + 1)
        return travel, name, pointers + 1
    if vt != rt.VT_USERDEFINED:
        return vt, _VT_NAMES.get(vt, "VARTYPE %d" % vt), 0
    named = _ref_info(info, ref or 0)
    try:
        attr = _type_attr(named)
        name = _documentation(named, -1)[0]
        if attr["kind"] == rt.TKIND_ENUM:
            return rt.VT_I4, name, 0
        if attr["kind"] == rt.TKIND_ALIAS:
            return _resolve(named, attr["alias"][0], attr["alias"][1], depth + 1)[0], name, 0
        return rt.VT_DISPATCH, name, -1
    finally:
        rt.release(named)


def _describe(info, vt, ref):
    """(travelling VARTYPE, readable name, by reference) of a parameter's TYPEDESC."""
    travel, name, pointers = _resolve(info, vt, ref)
    return travel, name, pointers >= 1


class Func:
    """One function of an interface: a method or one accessor of a property."""

    def __init__(self, info, desc):
        self.dispid = desc.memid
        self.invkind = desc.invkind
        self.flags = desc.wFuncFlags
        count = desc.cParams
        names = (c_void_p * (count + 1))()
        got = c_uint32()
        vcall(info, 7, HRESULT, [c_int32, c_void_p, c_uint32, POINTER(c_uint32)], desc.memid,
              names, count + 1, byref(got))
        texts = [rt.take_bstr(names[i]) for i in range(got.value)]
        self.name = texts[0] if texts else ""
        self.params = []  # (name, travelling vt, type name, by reference)
        for i in range(count):
            td = desc.lprgelemdescParam[i].tdesc
            travel, type_name, by_ref = _describe(info, td.vt, td.ref)
            pname = texts[i + 1] if i + 1 < len(texts) else ("value" if i == count - 1 else "arg%d" % i)
            self.params.append((pname, travel, type_name, by_ref))
        rtd = desc.elemdescFunc.tdesc
        self.result_vt, self.result_name, _ = _describe(info, rtd.vt, rtd.ref)
        self.help = _documentation(info, desc.memid)[1]


class TypeInfo:
    """The members of a dispatch interface by lower-case name."""

    def __init__(self, info):
        self.name, self.help = _documentation(info, -1)
        attr = _type_attr(info)
        self.iid = attr["guid"]
        self.members = {}  # lower-case name -> {invkind: Func}
        self.spelling = {}  # lower-case name -> declared name
        for i in range(attr["funcs"]):
            desc = POINTER(rt.FUNCDESC)()
            check(vcall(info, 5, HRESULT, [c_uint32, POINTER(POINTER(rt.FUNCDESC))], i,
                        byref(desc)))
            try:
                func = Func(info, desc.contents)
            finally:
                vcall(info, 20, None, [POINTER(rt.FUNCDESC)], desc)
            if func.flags & rt.FUNCFLAG_FRESTRICTED:
                continue
            key = func.name.lower()
            self.members.setdefault(key, {})[func.invkind] = func
            self.spelling[key] = func.name

    def events(self):
        """DISPID -> declared name, for an event interface."""
        out = {}
        for key, funcs in self.members.items():
            for f in funcs.values():
                out[f.dispid] = self.spelling[key]
        return out


_type_cache = {}


def type_info_of(ptr):
    """The TypeInfo of an object's IDispatch, or None when it describes none."""
    count = c_uint32()
    if vcall(ptr, 3, HRESULT, [POINTER(c_uint32)], byref(count)) != rt.S_OK or not count.value:
        return None
    info = c_void_p()
    if vcall(ptr, 4, HRESULT, [c_uint32, c_uint32, POINTER(c_void_p)], 0,
             rt.LOCALE_USER_DEFAULT, byref(info)) != rt.S_OK or not info.value:
        return None
    try:
        iid = _type_attr(info.value)["guid"]
        if iid not in _type_cache:
            _type_cache[iid] = TypeInfo(info.value)
        return _type_cache[iid]
    finally:
        rt.release(info.value)

# ---- Invoke ---------------------------------------------------------------------------------


def invoke(ptr, dispid, flags, args, func=None):
    """Calls IDispatch::Invoke with `args` in declaration order. By-reference parameters of
    `func` travel as VT_BYREF of their declared type. Returns (result, final values of the
    by-reference arguments)."""
    storage, passed, refs = [], [], []
    try:
        for i, value in enumerate(args):
            v = VARIANT()
            storage.append(v)
            rt.to_variant(value, v)
            param = func.params[i] if func and i < len(func.params) else None
            if param and param[3]:
                declared = param[1]
                if declared not in (VT_VARIANT, VT_EMPTY) and v.vt != declared:
                    if not rt.coerce(v, declared):
                        declared = VT_VARIANT  # the member refuses it and says so
                r = VARIANT()
                if declared in (VT_VARIANT, VT_EMPTY):
                    r.vt, r.u.ptr = VT_BYREF | VT_VARIANT, ctypes.addressof(v)
                else:
                    r.vt, r.u.ptr = VT_BYREF | declared, ctypes.addressof(v.u)
                passed.append(r)
                refs.append(v)
            else:
                passed.append(v)
        count = len(passed)
        array = (VARIANT * max(count, 1))()
        for i, v in enumerate(reversed(passed)):
            ctypes.memmove(byref(array[i]), byref(v), ctypes.sizeof(VARIANT))
        named = c_int32(rt.DISPID_PROPERTYPUT)
        is_put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)
        params = rt.DISPPARAMS(array if count else None, ctypes.pointer(named) if is_put else None,
                               count, 1 if is_put else 0)
        result = VARIANT()
        info = rt.EXCEPINFO()
        arg_err = c_uint32()
        h = vcall(ptr, 6, HRESULT,
                  [c_int32, POINTER(GUID), c_uint32, c_uint16, POINTER(rt.DISPPARAMS),
                   POINTER(VARIANT), POINTER(rt.EXCEPINFO), POINTER(c_uint32)],
                  dispid, byref(rt.GUID_NULL), rt.LOCALE_USER_DEFAULT, flags, byref(params),
                  None if is_put else byref(result), byref(info), byref(arg_err))
        description = rt.take_bstr(info.bstrDescription)
        source = rt.take_bstr(info.bstrSource)
        rt.take_bstr(info.bstrHelpFile)
        if h < 0:
            code = info.scode if h == rt.DISP_E_EXCEPTION and info.scode else h
            raise ComError(code, description or _STANDARD_TEXTS.get(code, ""), source)
        try:
            value = rt.from_variant(result, wrap)
            outs = [rt.from_variant(v, wrap) for v in refs]
        finally:
            ole_clear(result)
        return value, outs
    finally:
        for v in storage:
            ole_clear(v)


def ole_clear(v):
    rt.ole.VariantClear(byref(v))


def ids_of_names(ptr, name):
    dispid = c_int32(-1)
    text = rt.olestr(name)
    names = (c_void_p * 1)(ctypes.addressof(text))
    h = vcall(ptr, 5, HRESULT, [POINTER(GUID), c_void_p, c_uint32, c_uint32, POINTER(c_int32)],
              byref(rt.GUID_NULL), names, 1, rt.LOCALE_USER_DEFAULT, byref(dispid))
    if h < 0:
        raise AttributeError("the object has no member named %r" % name)
    return dispid.value


# ---- The Python face of an object -----------------------------------------------------------


class CDispatch:
    """An automation object. Properties and methods are attributes, named as the type
    information declares them; names are matched without regard to case."""

    _typeinfo = None

    def _attach(self, ptr):
        rt.add_ref(ptr)
        object.__setattr__(self, "_ptr", ptr)
        object.__setattr__(self, "_connection", None)

    def __del__(self):
        try:
            connection = object.__getattribute__(self, "_connection")
            if connection is not None:
                connection.disconnect()
            ptr = object.__getattribute__(self, "_ptr")
        except AttributeError:
            return
        object.__setattr__(self, "_ptr", None)
        if ptr:
            rt.release(ptr)

    def _member(self, name):
        info = type(self)._typeinfo
        if info is None:
            return None, None
        key = name.lower()
        return info.spelling.get(key), info.members.get(key)

    def __getattr__(self, name):
        # Reached only when the declared spelling was not used.
        if name.startswith("_"):
            raise AttributeError(name)
        spelling, funcs = self._member(name)
        if spelling is not None:
            return getattr(self, spelling)
        if type(self)._typeinfo is not None:
            raise AttributeError("%s has no member named %r" % (type(self).__name__, name))
        ptr = object.__getattribute__(self, "_ptr")
        return invoke(ptr, ids_of_names(ptr, name), DISPATCH_METHOD | DISPATCH_PROPERTYGET, [])[0]

    def __setattr__(self, name, value):
        if not name.startswith("_"):
            spelling, funcs = self._member(name)
            if funcs is not None:
                _put(self, funcs, value)
                return
            if type(self)._typeinfo is None and not hasattr(type(self), name):
                ptr = object.__getattribute__(self, "_ptr")
                try:
                    dispid = ids_of_names(ptr, name)
                except AttributeError:
                    dispid = None
                if dispid is not None:
                    invoke(ptr, dispid, DISPATCH_PROPERTYPUT, [value])
                    return
        object.__setattr__(self, name, value)

    def __eq__(self, other):
        return isinstance(other, CDispatch) and self._ptr == other._ptr

    def __hash__(self):
        return hash(self._ptr)

    def __repr__(self):
        return "<%s automation object at 0x%x>" % (type(self).__name__, self._ptr or 0)


def _put(obj, funcs, value, index=()):
    put = funcs.get(rt.INVOKE_PROPERTYPUT)
    putref = funcs.get(rt.INVOKE_PROPERTYPUTREF)
    func = put or putref
    if func is None:
        raise AttributeError("%s is read-only" % next(iter(funcs.values())).name)
    # An object goes by reference assignment where the property offers one.
    flags = DISPATCH_PROPERTYPUTREF if putref and (isinstance(value, CDispatch) or not put) \
        else DISPATCH_PROPERTYPUT
    invoke(obj._ptr, func.dispid, flags, list(index) + [value], func)


def _get(obj, funcs, index=()):
    func = funcs[rt.INVOKE_PROPERTYGET]
    return invoke(obj._ptr, func.dispid, DISPATCH_PROPERTYGET, list(index), func)[0]


def _signature(func, drop_value=False):
    params = func.params[:-1] if drop_value else func.params
    return inspect.Signature([inspect.Parameter(p[0], inspect.Parameter.POSITIONAL_OR_KEYWORD)
                              for p in params])


def _type_text(func):
    return func.result_name or ""


class _Indexed:
    """A property with parameters (SelTabs(Element)): call or index it to read, assign an
    index to write."""

    def __init__(self, obj, funcs):
        self._obj, self._funcs = obj, funcs

    def __call__(self, *index):
        return _get(self._obj, self._funcs, index)

    def __getitem__(self, index):
        return _get(self._obj, self._funcs, index if isinstance(index, tuple) else (index,))

    def __setitem__(self, index, value):
        _put(self._obj, self._funcs, value, index if isinstance(index, tuple) else (index,))


def _property(spelling, funcs):
    get = funcs.get(rt.INVOKE_PROPERTYGET)
    any_func = next(iter(funcs.values()))
    indexed = get is not None and len(get.params) > 0
    type_name = get.result_name if get else any_func.params[-1][2]
    access = "read/write" if len(funcs) > 1 else ("read-only" if get else "write-only")
    doc = "%s As %s (%s, DISPID 0x%08X)" % (spelling, type_name, access, any_func.dispid & 0xFFFFFFFF)
    if any_func.help:
        doc += "\n\n" + any_func.help

    def fget(self):
        if get is None:
            raise AttributeError("%s is write-only" % spelling)
        return _Indexed(self, funcs) if indexed else _get(self, funcs)

    def fset(self, value):
        _put(self, funcs, value)

    return property(fget, fset, doc=doc)


def _method(spelling, func):
    by_ref = any(p[3] for p in func.params)
    returns = func.result_vt not in (rt.VT_VOID, VT_EMPTY)

    def call(self, *args, **kwargs):
        values = list(args)
        if kwargs:
            names = [p[0].lower() for p in func.params]
            values += [None] * (len(names) - len(values))
            for key, value in kwargs.items():
                if key.lower() not in names:
                    raise TypeError("%s() has no parameter %r" % (spelling, key))
                values[names.index(key.lower())] = value
        result, outs = invoke(self._ptr, func.dispid, DISPATCH_METHOD, values, func)
        if not by_ref:
            return result
        # By-reference arguments' final values follow the return value.
        out = ([result] if returns else []) + outs
        return out[0] if len(out) == 1 else tuple(out)

    call.__name__ = spelling
    call.__signature__ = _signature(func)
    params = ", ".join(("ByRef " if p[3] else "") + "%s As %s" % (p[0], p[2]) for p in func.params)
    head = "%s(%s)%s (DISPID 0x%08X)" % (spelling, params,
                                        " As " + func.result_name if returns else "",
                                        func.dispid & 0xFFFFFFFF)
    note = ("\n\nBy-reference arguments' final values come back after the return value, "
            "as a tuple." if by_ref else "")
    call.__doc__ = head + ("\n\n" + func.help if func.help else "") + note
    return call


_class_cache = {}


def class_for(info):
    """The Python class of objects of one interface, built once."""
    if info is None:
        return CDispatch
    if info.iid in _class_cache:
        return _class_cache[info.iid]
    namespace = {"_typeinfo": info, "__doc__": info.help or "The automation interface %s." % info.name,
                 "__module__": "scrivora"}
    for key, funcs in info.members.items():
        spelling = info.spelling[key]
        if rt.INVOKE_FUNC in funcs:
            namespace[spelling] = _method(spelling, funcs[rt.INVOKE_FUNC])
        else:
            namespace[spelling] = _property(spelling, funcs)
    cls = type(info.name, (CDispatch,), namespace)
    _class_cache[info.iid] = cls
    return cls


def wrap(ptr, cls=None):
    """A Python object for the IDispatch at `ptr` (taking a reference of its own)."""
    cls = cls or class_for(type_info_of(ptr))
    obj = cls.__new__(cls)
    CDispatch._attach(obj, ptr)
    return obj


def create(progid):
    """The IDispatch of a new object of the class named by a ProgID or a braced CLSID."""
    clsid = GUID()
    text = rt.olestr(progid)
    if progid.startswith("{"):
        h = rt.ole.CLSIDFromString(text, byref(clsid))
    else:
        h = rt.ole.CLSIDFromProgID(text, byref(clsid))
    check(h, "Class not registered: %s" % progid)
    ptr = c_void_p()
    check(rt.ole.CoCreateInstance(byref(clsid), None, rt.CLSCTX_INPROC_SERVER,
                                  byref(rt.IID_IDispatch), byref(ptr)),
          "Cannot create %s" % progid)
    return ptr.value
