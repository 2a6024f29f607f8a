"""The automation ABI through ctypes: the runtime library, GUIDs, BSTR, VARIANT, the
structures of dispatch and type information, vtable calls, and the conversions between
VARIANTs and Python values."""

import ctypes
import os
import uuid
from ctypes import (POINTER, Structure, Union, byref, c_double, c_float, c_int16, c_int32,
                    c_int64, c_uint8, c_uint16, c_uint32, c_void_p, cast)

HRESULT = c_int32

# ---- The runtime library -------------------------------------------------------------


def _library_candidates():
    explicit = os.environ.get("SCRIVORA_OLE_LIBRARY")
    if explicit:
        yield explicit
    try:
        from . import _paths  # written at install time: where the runtime was installed
        yield os.path.normpath(os.path.join(os.path.dirname(__file__), _paths.RUNTIME))
    except ImportError:
        pass
    yield "libscrivora-ole.so.1"


def _load_runtime():
    errors = []
    for candidate in _library_candidates():
        try:
            return ctypes.CDLL(candidate)
        except OSError as e:
            errors.append(str(e))
    raise ImportError("cannot load the Scrivora runtime libscrivora-ole.so.1: " + "; ".join(errors))


ole = _load_runtime()

# ---- Constants ---------------------------------------------------------------------------

S_OK = 0
E_NOINTERFACE = -0x7FFFBFFE  # 0x80004002
E_POINTER = -0x7FFFBFFD      # 0x80004003
E_FAIL = -0x7FFFBFFB         # 0x80004005
E_NOTIMPL = -0x7FFFBFFF      # 0x80004001
DISP_E_MEMBERNOTFOUND = -0x7FFDFFFD  # 0x80020003
DISP_E_UNKNOWNNAME = -0x7FFDFFFA     # 0x80020006
DISP_E_EXCEPTION = -0x7FFDFFF7       # 0x80020009

DISPATCH_METHOD = 1
DISPATCH_PROPERTYGET = 2
DISPATCH_PROPERTYPUT = 4
DISPATCH_PROPERTYPUTREF = 8
DISPID_PROPERTYPUT = -3
LOCALE_USER_DEFAULT = 0x0400
CLSCTX_INPROC_SERVER = 1

VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BSTR, VT_DISPATCH = range(10)
VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN = 10, 11, 12, 13
VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT, VT_VOID = (
    16, 17, 18, 19, 20, 21, 22, 23, 24)
VT_PTR, VT_USERDEFINED = 26, 29
VT_BYREF = 0x4000

TKIND_ENUM, TKIND_RECORD, TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH = 0, 1, 2, 3, 4
TKIND_COCLASS, TKIND_ALIAS = 5, 6
INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF = 1, 2, 4, 8
IMPLTYPEFLAG_FDEFAULT, IMPLTYPEFLAG_FSOURCE = 1, 2
FUNCFLAG_FRESTRICTED, FUNCFLAG_FHIDDEN = 0x1, 0x40


def hresult(value):
    """An HRESULT as the signed 32-bit number the ABI carries."""
    value &= 0xFFFFFFFF
    return value - 0x100000000 if value & 0x80000000 else value


def failed(h):
    return hresult(h) < 0

# ---- Structures ----------------------------------------------------------------------------


class GUID(Structure):
    _fields_ = [("Data1", c_uint32), ("Data2", c_uint16), ("Data3", c_uint16),
                ("Data4", c_uint8 * 8)]

    @classmethod
    def parse(cls, text):
        u = uuid.UUID(text)
        g = cls()
        g.Data1, g.Data2, g.Data3 = u.fields[0], u.fields[1], u.fields[2]
        g.Data4[:] = list(u.bytes[8:])
        return g

    def __str__(self):
        tail = bytes(self.Data4)
        return "{%08X-%04X-%04X-%s-%s}" % (self.Data1, self.Data2, self.Data3,
                                            tail[:2].hex().upper(), tail[2:].hex().upper())

    def __eq__(self, other):
        return isinstance(other, GUID) and bytes(self) == bytes(other)

    def __hash__(self):
        return hash(bytes(self))


IID_IUnknown = GUID.parse("00000000-0000-0000-C000-000000000046")
IID_IDispatch = GUID.parse("00020400-0000-0000-C000-000000000046")
IID_IProvideClassInfo = GUID.parse("B196B283-BAB4-101A-B69C-00AA00341D07")
IID_IConnectionPointContainer = GUID.parse("B196B284-BAB4-101A-B69C-00AA00341D07")
GUID_NULL = GUID()


class _VariantValue(Union):
    _fields_ = [("llVal", c_int64), ("lVal", c_int32), ("iVal", c_int16), ("bVal", c_uint8),
                ("fltVal", c_float), ("dblVal", c_double), ("boolVal", c_int16),
                ("scode", c_int32), ("ptr", c_void_p), ("record", c_void_p * 2)]


class VARIANT(Structure):
    _fields_ = [("vt", c_uint16), ("wReserved1", c_uint16), ("wReserved2", c_uint16),
                ("wReserved3", c_uint16), ("u", _VariantValue)]


assert ctypes.sizeof(VARIANT) == 24


class DISPPARAMS(Structure):
    _fields_ = [("rgvarg", POINTER(VARIANT)), ("rgdispidNamedArgs", POINTER(c_int32)),
                ("cArgs", c_uint32), ("cNamedArgs", c_uint32)]


class EXCEPINFO(Structure):
    _fields_ = [("wCode", c_uint16), ("wReserved", c_uint16), ("bstrSource", c_void_p),
                ("bstrDescription", c_void_p), ("bstrHelpFile", c_void_p),
                ("dwHelpContext", c_uint32), ("pvReserved", c_void_p),
                ("pfnDeferredFillIn", c_void_p), ("scode", c_int32)]


class TYPEDESC(Structure):
    _fields_ = [("ref", c_void_p), ("vt", c_uint16)]  # ref: lptdesc, or hreftype (low 32 bits)


class ELEMDESC(Structure):
    _fields_ = [("tdesc", TYPEDESC), ("reserved", c_void_p), ("wFlags", c_uint16)]


class TYPEATTR(Structure):
    _fields_ = [("guid", GUID), ("lcid", c_uint32), ("dwReserved", c_uint32),
                ("memidConstructor", c_int32), ("memidDestructor", c_int32),
                ("lpstrSchema", c_void_p), ("cbSizeInstance", c_uint32), ("typekind", c_int32),
                ("cFuncs", c_uint16), ("cVars", c_uint16), ("cImplTypes", c_uint16),
                ("cbSizeVft", c_uint16), ("cbAlignment", c_uint16), ("wTypeFlags", c_uint16),
                ("wMajorVerNum", c_uint16), ("wMinorVerNum", c_uint16),
                ("tdescAlias", TYPEDESC), ("idldescType", c_void_p * 2)]


class FUNCDESC(Structure):
    _fields_ = [("memid", c_int32), ("lprgscode", c_void_p),
                ("lprgelemdescParam", POINTER(ELEMDESC)), ("funckind", c_int32),
                ("invkind", c_int32), ("callconv", c_int32), ("cParams", c_int16),
                ("cParamsOpt", c_int16), ("oVft", c_int16), ("cScodes", c_int16),
                ("elemdescFunc", ELEMDESC), ("wFuncFlags", c_uint16)]


assert ctypes.sizeof(TYPEATTR) == 96 and ctypes.sizeof(FUNCDESC) == 88

# ---- Exports of the runtime ------------------------------------------------------------------

ole.SysAllocStringLen.restype = c_void_p
ole.SysAllocStringLen.argtypes = [c_void_p, c_uint32]
ole.SysFreeString.argtypes = [c_void_p]
ole.SysStringLen.restype = c_uint32
ole.SysStringLen.argtypes = [c_void_p]
ole.VariantInit.argtypes = [POINTER(VARIANT)]
ole.VariantClear.argtypes = [POINTER(VARIANT)]
ole.VariantCopy.argtypes = [POINTER(VARIANT), POINTER(VARIANT)]
ole.VariantCopyInd.argtypes = [POINTER(VARIANT), POINTER(VARIANT)]
ole.VariantChangeType.argtypes = [POINTER(VARIANT), POINTER(VARIANT), c_uint16, c_uint16]
ole.CLSIDFromProgID.argtypes = [ctypes.c_char_p, POINTER(GUID)]
ole.CLSIDFromString.argtypes = [ctypes.c_char_p, POINTER(GUID)]
ole.CoCreateInstance.argtypes = [POINTER(GUID), c_void_p, c_uint32, POINTER(GUID),
                                 POINTER(c_void_p)]
for _name in ("CLSIDFromProgID", "CLSIDFromString", "CoCreateInstance", "VariantClear",
              "VariantCopy", "VariantCopyInd", "VariantChangeType"):
    getattr(ole, _name).restype = HRESULT


def olestr(text):
    """A NUL-terminated UTF-16 buffer for an LPCOLESTR argument."""
    return ctypes.create_string_buffer((text + "\0").encode("utf-16-le", "surrogatepass"))


def bstr_to_str(b):
    if not b:
        return ""
    n = ole.SysStringLen(b)
    return ctypes.string_at(b, n * 2).decode("utf-16-le", "surrogatepass")


def alloc_bstr(text):
    data = text.encode("utf-16-le", "surrogatepass")
    b = ole.SysAllocStringLen(data, len(data) // 2)
    if not b and data:
        raise MemoryError
    return b


def take_bstr(b):
    """The text of a BSTR handed over to us, which is freed."""
    try:
        return bstr_to_str(b)
    finally:
        if b:
            ole.SysFreeString(b)

# ---- Vtable calls ----------------------------------------------------------------------------


def vcall(ptr, slot, restype, argtypes, *args):
    """Calls slot `slot` of the interface at address `ptr`."""
    vtbl = cast(c_void_p(ptr), POINTER(POINTER(c_void_p)))[0]
    fn = ctypes.CFUNCTYPE(restype, c_void_p, *argtypes)(vtbl[slot])
    return fn(ptr, *args)


def add_ref(ptr):
    return vcall(ptr, 1, c_uint32, [])


def release(ptr):
    return vcall(ptr, 2, c_uint32, [])


def query_interface(ptr, iid):
    out = c_void_p()
    h = vcall(ptr, 0, HRESULT, [POINTER(GUID), POINTER(c_void_p)], byref(iid), byref(out))
    return out.value if h == S_OK else None

# ---- VARIANT <-> Python ----------------------------------------------------------------------


class _Currency(float):
    pass


def from_variant(v, wrap_dispatch):
    """The Python value of a VARIANT (by-reference ones followed); objects through
    wrap_dispatch(address), which takes a reference of its own."""
    if v.vt & VT_BYREF:
        plain = VARIANT()
        if failed(ole.VariantCopyInd(byref(plain), byref(v))):
            return None
        try:
            return from_variant(plain, wrap_dispatch)
        finally:
            ole.VariantClear(byref(plain))
    vt, u = v.vt, v.u
    if vt in (VT_EMPTY, VT_NULL):
        return None
    if vt == VT_I2:
        return u.iVal
    if vt in (VT_I4, VT_INT, VT_ERROR):
        return u.lVal
    if vt == VT_UI1:
        return u.bVal
    if vt in (VT_UI2,):
        return u.iVal & 0xFFFF
    if vt in (VT_UI4, VT_UINT):
        return u.lVal & 0xFFFFFFFF
    if vt == VT_I8:
        return u.llVal
    if vt == VT_R4:
        return u.fltVal
    if vt in (VT_R8, VT_DATE):
        return u.dblVal
    if vt == VT_CY:
        return u.llVal / 10000.0
    if vt == VT_BOOL:
        return u.boolVal != 0
    if vt == VT_BSTR:
        return bstr_to_str(u.ptr)
    if vt in (VT_DISPATCH, VT_UNKNOWN):
        if not u.ptr:
            return None
        if vt == VT_UNKNOWN:
            p = query_interface(u.ptr, IID_IDispatch)
            if p is None:
                return None
            try:
                return wrap_dispatch(p)
            finally:
                release(p)
        return wrap_dispatch(u.ptr)
    raise TypeError("no Python value for VARTYPE %d" % vt)


def to_variant(value, out):
    """Fills `out` (empty) with a new VARIANT holding `value`; the caller clears it."""
    from ._dispatch import CDispatch  # the wrapper class, for objects handed back
    u = out.u
    if value is None:
        out.vt = VT_NULL
    elif isinstance(value, bool):
        out.vt, u.boolVal = VT_BOOL, -1 if value else 0
    elif isinstance(value, int):
        if -0x80000000 <= value <= 0x7FFFFFFF:
            out.vt, u.lVal = VT_I4, value
        else:
            out.vt, u.dblVal = VT_R8, float(value)
    elif isinstance(value, float):
        out.vt, u.dblVal = VT_R8, value
    elif isinstance(value, str):
        out.vt, u.ptr = VT_BSTR, alloc_bstr(value)
    elif isinstance(value, CDispatch):
        p = object.__getattribute__(value, "_ptr")
        add_ref(p)
        out.vt, u.ptr = VT_DISPATCH, p
    else:
        raise TypeError("cannot pass a %s to an automation object" % type(value).__name__)


def coerce(v, vt):
    """Changes the VARIANT `v` in place to type `vt` by the automation rules; False when the
    value does not convert."""
    converted = VARIANT()
    if failed(ole.VariantChangeType(byref(converted), byref(v), 0, vt)):
        return False
    ole.VariantClear(byref(v))
    ctypes.memmove(byref(v), byref(converted), ctypes.sizeof(VARIANT))
    return True


def store_by_ref(target, value):
    """Writes a Python value into a VT_BYREF argument, coerced to its type."""
    vt = target.vt & ~VT_BYREF
    fresh = VARIANT()
    to_variant(value, fresh)
    try:
        if vt == VT_VARIANT:
            dest = cast(c_void_p(target.u.ptr), POINTER(VARIANT))
            ole.VariantClear(dest)
            ole.VariantCopy(dest, byref(fresh))
            return
        if fresh.vt != vt and not coerce(fresh, vt):
            raise TypeError("cannot store %r in an argument of VARTYPE %d" % (value, vt))
        if vt == VT_BSTR:
            slot = cast(c_void_p(target.u.ptr), POINTER(c_void_p))
            if slot[0]:
                ole.SysFreeString(slot[0])
            slot[0] = fresh.u.ptr
            fresh.vt = VT_EMPTY  # handed over
            return
        if vt in (VT_DISPATCH, VT_UNKNOWN):
            slot = cast(c_void_p(target.u.ptr), POINTER(c_void_p))
            if fresh.u.ptr:
                add_ref(fresh.u.ptr)
            if slot[0]:
                release(slot[0])
            slot[0] = fresh.u.ptr
            return
        widths = {VT_I1: 1, VT_UI1: 1, VT_I2: 2, VT_UI2: 2, VT_BOOL: 2, VT_I4: 4, VT_UI4: 4,
                  VT_INT: 4, VT_UINT: 4, VT_ERROR: 4, VT_R4: 4, VT_R8: 8, VT_CY: 8,
                  VT_DATE: 8, VT_I8: 8, VT_UI8: 8}
        if vt not in widths:
            raise TypeError("cannot store into an argument of VARTYPE %d" % vt)
        ctypes.memmove(target.u.ptr, byref(fresh.u), widths[vt])
    finally:
        ole.VariantClear(byref(fresh))
