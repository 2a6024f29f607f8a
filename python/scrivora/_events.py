"""Event sinks: a small IDispatch made with ctypes, advised on the source's default
event interface (from its class information), that calls On<Event> methods of a
handler object."""

import ctypes
import sys
import traceback
import weakref
from ctypes import CFUNCTYPE, POINTER, Structure, byref, c_int32, c_uint16, c_uint32, c_void_p

from . import _runtime as rt
from ._dispatch import ComError, TypeInfo, _type_attr, check, wrap
from ._runtime import GUID, HRESULT, VARIANT, VT_BYREF, vcall

_QueryInterface = CFUNCTYPE(HRESULT, c_void_p, POINTER(GUID), POINTER(c_void_p))
_AddRef = CFUNCTYPE(c_uint32, c_void_p)
_GetTypeInfoCount = CFUNCTYPE(HRESULT, c_void_p, POINTER(c_uint32))
_GetTypeInfo = CFUNCTYPE(HRESULT, c_void_p, c_uint32, c_uint32, POINTER(c_void_p))
_GetIDsOfNames = CFUNCTYPE(HRESULT, c_void_p, POINTER(GUID), c_void_p, c_uint32, c_uint32,
                           POINTER(c_int32))
_Invoke = CFUNCTYPE(HRESULT, c_void_p, c_int32, POINTER(GUID), c_uint32, c_uint16,
                    POINTER(rt.DISPPARAMS), POINTER(VARIANT), POINTER(rt.EXCEPINFO),
                    POINTER(c_uint32))


class _Vtbl(Structure):
    _fields_ = [("QueryInterface", _QueryInterface), ("AddRef", _AddRef), ("Release", _AddRef),
                ("GetTypeInfoCount", _GetTypeInfoCount), ("GetTypeInfo", _GetTypeInfo),
                ("GetIDsOfNames", _GetIDsOfNames), ("Invoke", _Invoke)]


class _Object(Structure):
    _fields_ = [("lpVtbl", POINTER(_Vtbl))]


_live = {}  # address of a sink's object -> the sink, while the source holds references


def _sink_at(this):
    return _live.get(this)


@_QueryInterface
def _query_interface(this, riid, out):
    sink = _sink_at(this)
    if not out:
        return rt.E_POINTER
    iid = riid.contents
    if sink and (iid == rt.IID_IUnknown or iid == rt.IID_IDispatch or iid == sink.iid):
        out[0] = this
        sink.refs += 1
        return rt.S_OK
    out[0] = None
    return rt.E_NOINTERFACE


@_AddRef
def _add_ref(this):
    sink = _sink_at(this)
    if not sink:
        return 0
    sink.refs += 1
    return sink.refs


@_AddRef
def _release(this):
    sink = _sink_at(this)
    if not sink:
        return 0
    sink.refs -= 1
    if sink.refs == 0:
        del _live[this]
    return sink.refs


@_GetTypeInfoCount
def _get_type_info_count(this, count):
    if count:
        count[0] = 0
    return rt.S_OK


@_GetTypeInfo
def _get_type_info(this, index, lcid, out):
    if out:
        out[0] = None
    return rt.E_NOTIMPL


@_GetIDsOfNames
def _get_ids_of_names(this, riid, names, count, lcid, ids):
    for i in range(count):
        ids[i] = -1
    return rt.DISP_E_UNKNOWNNAME


@_Invoke
def _invoke(this, dispid, riid, lcid, flags, params, result, excepinfo, arg_err):
    sink = _sink_at(this)
    if result:
        rt.ole.VariantInit(result)
    if not sink:
        return rt.S_OK
    try:
        args = []
        if params and params.contents.cArgs:
            p = params.contents
            args = [p.rgvarg[i] for i in range(p.cArgs - 1, -1, -1)]  # declaration order
        sink.dispatch_event(dispid, args)
        return rt.S_OK
    except Exception as e:  # reported, and answered as the member's error
        traceback.print_exc(file=sys.stderr)
        if excepinfo:
            info = excepinfo.contents
            info.scode = rt.E_FAIL
            info.bstrDescription = rt.alloc_bstr("%s: %s" % (type(e).__name__, e))
            info.bstrSource = rt.alloc_bstr("Python event handler")
        return rt.DISP_E_EXCEPTION


_vtbl = _Vtbl(_query_interface, _add_ref, _release, _get_type_info_count, _get_type_info,
              _get_ids_of_names, _invoke)


def default_source(ptr):
    """(IID, TypeInfo) of the object's default source interface."""
    class_info = rt.query_interface(ptr, rt.IID_IProvideClassInfo)
    if class_info is None:
        raise ComError(rt.E_NOINTERFACE, "The object has no class information")
    try:
        coclass = c_void_p()
        check(vcall(class_info, 3, HRESULT, [POINTER(c_void_p)], byref(coclass)))
    finally:
        rt.release(class_info)
    try:
        for i in range(_type_attr(coclass.value)["impls"]):
            flags = c_int32()
            check(vcall(coclass.value, 9, HRESULT, [c_uint32, POINTER(c_int32)], i, byref(flags)))
            wanted = rt.IMPLTYPEFLAG_FDEFAULT | rt.IMPLTYPEFLAG_FSOURCE
            if flags.value & wanted != wanted:
                continue
            href = c_uint32()
            check(vcall(coclass.value, 8, HRESULT, [c_uint32, POINTER(c_uint32)], i, byref(href)))
            events = c_void_p()
            check(vcall(coclass.value, 14, HRESULT, [c_uint32, POINTER(c_void_p)], href.value,
                        byref(events)))
            try:
                info = TypeInfo(events.value)
                return info.iid, info
            finally:
                rt.release(events.value)
    finally:
        rt.release(coclass.value)
    raise ComError(rt.E_NOINTERFACE, "The object declares no default event interface")


class _Sink:
    def __init__(self, iid, names, handler):
        self.iid = iid
        self.names = names  # DISPID -> event name
        self.refs = 0
        self.handler = weakref.ref(handler)  # the handler owns the connection, not the reverse
        self.obj = _Object(ctypes.pointer(_vtbl))
        self.address = ctypes.addressof(self.obj)

    def dispatch_event(self, dispid, args):
        handler = self.handler()
        name = self.names.get(dispid)
        if handler is None or name is None:
            return
        method = _find_method(type(handler), "On" + name)
        if method is None:
            return
        values = [rt.from_variant(a, wrap) for a in args]
        answer = method(handler, *values)
        if answer is None:
            return
        # By-reference arguments take the handler's return value: one value for the first,
        # a tuple for each of them in order.
        refs = [a for a in args if a.vt & VT_BYREF]
        answers = answer if isinstance(answer, tuple) else (answer,)
        if len(answers) > len(refs):
            raise TypeError("On%s returned %d values for %d by-reference arguments"
                            % (name, len(answers), len(refs)))
        for target, value in zip(refs, answers):
            rt.store_by_ref(target, value)


def _find_method(cls, name):
    method = getattr(cls, name, None)
    if method is not None:
        return method
    key = name.lower()
    for attr in dir(cls):
        if attr.lower() == key:
            return getattr(cls, attr)
    return None


class Connection:
    """An advised sink; disconnect() (or the handler object's end) unadvises it."""

    def __init__(self, source_ptr, handler):
        iid, info = default_source(source_ptr)
        container = rt.query_interface(source_ptr, rt.IID_IConnectionPointContainer)
        if container is None:
            raise ComError(rt.E_NOINTERFACE, "The object raises no events")
        try:
            point = c_void_p()
            check(vcall(container, 4, HRESULT, [POINTER(GUID), POINTER(c_void_p)], byref(iid),
                        byref(point)))
        finally:
            rt.release(container)
        self._point = point.value
        self._sink = _Sink(iid, info.events(), handler)
        _live[self._sink.address] = self._sink
        self._sink.refs = 1  # ours, given up once the point holds its own
        cookie = c_uint32()
        h = vcall(self._point, 5, HRESULT, [c_void_p, POINTER(c_uint32)], self._sink.address,
                  byref(cookie))
        _release(self._sink.address)
        if rt.failed(h):
            rt.release(self._point)
            self._point = None
            check(h, "The object refused the event connection")
        self._cookie = cookie.value
        self.events_iid = iid
        self.events = info

    def disconnect(self):
        if self._point:
            vcall(self._point, 6, HRESULT, [c_uint32], self._cookie)
            rt.release(self._point)
            self._point = None
