#!/usr/bin/env python3
"""Driving the Scrivora control from Python with the `scrivora` module: properties and
methods by name, by-reference results, word arrangement, events and errors.
The control must be registered first (scrivora-reg register .../kelvane.ocx)."""

import scrivora


class Events:
    """On<Event> methods receive the control's events; returning a value answers a
    by-reference argument (a KeyAscii of 0 inserts nothing)."""

    def __init__(self):
        self.changes = 0

    def OnChange(self):
        self.changes += 1

    def OnKeyPress(self, key_ascii):
        if chr(key_ascii).isdigit():
            return 0


box = scrivora.DispatchWithEvents("kelvane.Scrivora", Events)
box.Text = "Hello from Python\r\nsecond line"
print("Text:", box.Text)

# By-reference arguments come back after the return value.
line, position = box.GetLineFromChar(20)
print("character", position, "is on line", line)

box.AddArrangableWord("Python", True, 0x0000FF, False, False, False)
box.ArrangeWords = True
box.Text = "Python, arranged"
print("TextRTF has bold:", "\\b" in box.TextRTF)

try:
    box.BorderStyle = 7
except scrivora.ComError as e:
    print("BorderStyle = 7 failed: error", e.number, e.description)

print(box.changes, "Change events")
if box.changes < 2:
    raise SystemExit(1)
