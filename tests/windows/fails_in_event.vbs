' Must fail with: raised in box_Change
' An error inside an event procedure fails the run.
Sub box_Change()
  Err.Raise vbObjectError + 514, "fails_in_event.vbs", "raised in box_Change"
End Sub
Set box = CreateObject("kelvane.Scrivora")
WScript.ConnectObject box, "box_"
box.Text = "typed"
