' The control from VBScript: created by ProgID, its word table filled, ArrangeWords on; the
' text set, read back arranged, and Change received through the host's ConnectObject.
' Every method parameter of the control is by reference; the arguments below are literals
' because Wine's VBScript hands a variable to such a parameter as a reference to a Variant,
' which the type library's dispatch refuses.
Option Explicit
Dim box, changes, before, number
changes = 0

Sub Check(ok, what)
  If VarType(ok) <> vbBoolean Then ok = False
  If Not ok Then Err.Raise vbObjectError + 513, "arrange_words.vbs", "failed: " & what
  WScript.Echo "ok   " & what
End Sub

Sub box_Change()
  changes = changes + 1
End Sub

Set box = CreateObject("kelvane.Scrivora")
WScript.ConnectObject box, "box_"

box.AddArrangableWord "return", True, 255, False, False, False
box.AddArrangableWord "Value", False, 255, True, False, False
box.ArrangeWords = True
Check box.ArrangeWords = True, "ArrangeWords reads back True"
box.Text = "Return the value"
Check changes >= 1, "Change received when Text is set"
' The words take the form in which they were added to the table.
Check box.Text = "return the Value", "the arranged text is ""return the Value"": " & box.Text
box.SelStart = 0
box.SelLength = 6
Check box.SelBold = True, "the first word is bold"
Check box.SelColor = 255, "the first word has the table's colour"
Check box.SelItalic = False, "the first word is not italic"
box.SelStart = 11
box.SelLength = 5
Check box.SelItalic = True, "the second word is italic"
Check InStr(box.TextRTF, "\b") > 0, "TextRTF holds the bold"

box.ArrangeWords = False
box.Text = "Return"
Check box.Text = "Return", "with ArrangeWords off the text stays as set"
box.Text = "Grüße, ½ €"
Check box.Text = "Grüße, ½ €", "text beyond ASCII comes back unchanged"

box.Text = "ab" & vbCrLf & "cd"
box.SetCursorLocation 1, 1
Check box.GetCursorPosition = 5, "SetCursorLocation 1, 1 places the caret at 5"

On Error Resume Next
box.BorderStyle = 5
number = Err.Number
On Error GoTo 0
Check number = 380, "BorderStyle 5 is refused with error 380 (" & number & ")"

WScript.DisconnectObject box
before = changes
box.Text = "after DisconnectObject"
Check changes = before, "no Change after DisconnectObject"
