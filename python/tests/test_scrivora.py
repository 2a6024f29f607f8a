"""The scrivora module against the registered control: attribute access, the by-reference
convention, errors, events and the type information behind dir() and help()."""

import ctypes
import gc

import pytest

import scrivora
from scrivora import _dispatch
from scrivora import _runtime as rt

PROGID = "kelvane.Scrivora"


@pytest.fixture
def box():
    return scrivora.Dispatch(PROGID)


def test_properties_and_methods_by_name_without_regard_to_case(box):
    box.Text = "one\r\ntwo"
    assert box.text == box.TEXT == "one\r\ntwo"
    box.seltabcount = 0
    box.SELSTART = 5
    assert box.GetCursorPosition() == 5
    box.ArrangeWords = True
    assert box.arrangewords is True


# Each row: a call and what it gives back (the return value, then the by-reference
# arguments' final values; one item alone).
@pytest.mark.parametrize("call, expected", [
    (lambda b: b.GetLineFromChar(6), (1, 6)),          # returns a Long, one argument
    (lambda b: b.SetCursorPosition(2), 2),             # no result, one argument
    (lambda b: b.Find("two", 0), ("two", 0)),          # no result, two arguments
    (lambda b: b.GetCursorLine(), 0),                  # no argument: the value alone
    (lambda b: b.GetLineFromChar(CHAR=6), (1, 6)),     # parameters by name too
])
def test_by_reference_arguments_follow_the_return_value(box, call, expected):
    box.Text = "one\r\ntwo"
    assert call(box) == expected


def test_indexed_property_and_objects(box):
    box.Text = "a\tb"
    box.SelStart, box.SelLength = 0, 3
    box.SelTabCount = 2
    box.SelTabs[0] = 720
    box.SelTabs[1] = 1440
    assert (box.SelTabs[0], box.SelTabs(1)) == (720, 1440)
    font = box.Font
    font.Bold = True
    assert box.Font.Bold is True
    assert isinstance(box.Font.Name, str)


def test_errors_carry_hresult_number_and_description(box):
    with pytest.raises(scrivora.ComError) as raised:
        box.BorderStyle = 7
    e = raised.value
    assert (e.number, e.hresult, e.description) == (380, rt.hresult(0x800A017C),
                                                    "Invalid property value")
    with pytest.raises(scrivora.ComError) as raised:
        box.GetLineFromChar()  # missing argument: refused by the dispatch layer
    assert raised.value.hresult == rt.hresult(0x8002000E)
    with pytest.raises(scrivora.ComError) as raised:
        scrivora.Dispatch("no.SuchClass")
    assert raised.value.hresult == rt.hresult(0x800401F3)
    with pytest.raises(AttributeError):
        box.NoSuchMember


def test_dir_and_help_come_from_the_type_information(box):
    names = dir(box)
    for member in ("Text", "SelTabs", "GetLineFromChar", "AddArrangableWord"):
        assert member in names
    cls = type(box)
    assert cls.__name__ == "_Scrivora"
    assert "Returns/sets the text contained in an object." in cls.Text.__doc__
    assert "0x68030016" in cls.Text.__doc__
    assert "ByRef CHAR As Long" in cls.GetLineFromChar.__doc__
    assert "FileType As eFileType" in cls.LoadFile.__doc__


class Handler:
    def __init__(self):
        self.seen = []

    def OnChange(self):
        self.seen.append("Change")

    def onkeypress(self, key_ascii):  # names are matched without regard to case
        self.seen.append(("KeyPress", key_ascii))
        if key_ascii == ord("x"):
            return 0

    def OnKeyDown(self, key_code, shift):
        return key_code + 1, shift | 1


def raise_event(obj, dispid, *refs):
    """Raises an event on obj's sink as the control does: through its IDispatch::Invoke,
    every argument VT_BYREF."""
    sink = object.__getattribute__(obj, "_connection")._sink.address
    args = (rt.VARIANT * len(refs))()
    for i, ref in enumerate(reversed(refs)):
        args[i].vt = rt.VT_BYREF | rt.VT_I2
        args[i].u.ptr = ctypes.addressof(ref)
    params = rt.DISPPARAMS(args, None, len(refs), 0)
    return rt.vcall(sink, 6, rt.HRESULT,
                    [ctypes.c_int32, ctypes.POINTER(rt.GUID), ctypes.c_uint32, ctypes.c_uint16,
                     ctypes.POINTER(rt.DISPPARAMS), ctypes.c_void_p, ctypes.c_void_p,
                     ctypes.c_void_p],
                    dispid, ctypes.byref(rt.GUID_NULL), 0, rt.DISPATCH_METHOD,
                    ctypes.byref(params), None, None, None)


def test_events_call_handlers_whose_answers_reach_the_source(sinks):
    obj = scrivora.DispatchWithEvents(PROGID, Handler)
    obj.Text = "abc"
    assert obj.seen == ["Change"] and obj.Text == "abc"

    key = ctypes.c_int16(ord("x"))
    assert raise_event(obj, 5, key) == 0  # KeyPress
    assert key.value == 0 and obj.seen[-1] == ("KeyPress", ord("x"))
    key = ctypes.c_int16(ord("y"))
    raise_event(obj, 5, key)
    assert key.value == ord("y")  # None leaves the argument as it was
    code, shift = ctypes.c_int16(65), ctypes.c_int16(0)
    raise_event(obj, 4, code, shift)  # KeyDown answers both arguments
    assert (code.value, shift.value) == (66, 1)


def test_a_failing_handler_is_reported_to_the_source(sinks, capsys):
    class Failing:
        def OnKeyPress(self, key_ascii):
            raise ValueError("no keys today")

    obj = scrivora.DispatchWithEvents(PROGID, Failing)
    key = ctypes.c_int16(ord("a"))
    assert raise_event(obj, 5, key) == rt.DISP_E_EXCEPTION
    assert "no keys today" in capsys.readouterr().err


def test_events_stop_when_the_object_goes(sinks):
    seen = []

    class Counting:
        def OnChange(self):
            seen.append(1)

    obj = scrivora.DispatchWithEvents(PROGID, Counting)
    other = _dispatch.wrap(object.__getattribute__(obj, "_ptr"))  # the same control, again
    obj.Text = "one"
    del obj
    gc.collect()
    other.Text = "two"
    assert seen == [1]
