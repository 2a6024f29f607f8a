"""Scripting the Scrivora control (and other automation objects) from Python.

    import scrivora
    box = scrivora.Dispatch("kelvane.Scrivora")
    box.Text = "Hello"
    print(box.text)                        # names are matched without regard to case
    line, position = box.GetLineFromChar(3)

Objects get their members from their type information, so dir(box) lists them and
help(box) shows their types, DISPIDs and help strings.

By-reference arguments of a method come back after its return value: a method with
by-reference parameters returns a tuple of the return value (if it has one) followed by
the final value of each by-reference argument; a single item is returned alone.

Events: DispatchWithEvents(progid, Handler) returns an object that is both the control and
an instance of Handler, whose methods On<Event>(self, *args) are called for the events
(matched without regard to case). A handler answers its by-reference arguments by
returning their new values: one value for the first, a tuple for several (return None to
leave them). For KeyPress, `return 0` inserts nothing.

Errors are ComError, with `hresult`, `number` and `description`.

The control must be registered first (scrivora-reg register .../kelvane.ocx); the registry
is the file named by SCRIVORA_REGISTRY, else the user's, then the system's.
"""

from ._dispatch import CDispatch, ComError
from . import _dispatch, _events

__all__ = ["Dispatch", "DispatchWithEvents", "WithEvents", "ComError", "CDispatch"]


def Dispatch(progid):
    """A new object of the class named by `progid` ("kelvane.Scrivora", or a braced
    CLSID); an existing object is returned as it is."""
    if isinstance(progid, CDispatch):
        return progid
    ptr = _dispatch.create(progid)
    try:
        return _dispatch.wrap(ptr)
    finally:
        _dispatch.rt.release(ptr)


def _with_events(obj, handler_class):
    base = type(obj)
    cls = type(handler_class.__name__, (base, handler_class), {"__module__": handler_class.__module__,
                                                               "__doc__": handler_class.__doc__ or base.__doc__})
    ptr = object.__getattribute__(obj, "_ptr")
    result = cls.__new__(cls)
    CDispatch._attach(result, ptr)
    if handler_class.__init__ is not object.__init__:
        handler_class.__init__(result)
    connection = _events.Connection(ptr, result)
    object.__setattr__(result, "_connection", connection)
    return result


def DispatchWithEvents(progid, handler_class):
    """A new object (as Dispatch) whose events call the On<Event> methods of
    `handler_class`; the object is an instance of it. Its events stop when it goes."""
    return _with_events(Dispatch(progid), handler_class)


def WithEvents(obj, handler_class):
    """The same object with `handler_class`'s On<Event> methods receiving its events."""
    return _with_events(Dispatch(obj), handler_class)
