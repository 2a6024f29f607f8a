// The control from JScript: created by the host's CreateObject with an event prefix, its word
// table filled, ArrangeWords on; the text set, read back arranged, and Change received.
var changes = 0;

function check(ok, what) {
  if (ok !== true) throw new Error("failed: " + what);
  WScript.Echo("ok   " + what);
}

function box_Change() {
  changes++;
}

var box = WScript.CreateObject("kelvane.Scrivora", "box_");
box.AddArrangableWord("return", true, 255, false, false, false);
box.AddArrangableWord("Value", false, 255, true, false, false);
box.ArrangeWords = true;
check(box.ArrangeWords === true, "ArrangeWords reads back true");
box.Text = "Return the value";
check(changes >= 1, "Change received when Text is set");
check(box.Text === "return the Value", "the arranged text is \"return the Value\": " + box.Text);
box.SelStart = 0;
box.SelLength = 6;
check(box.SelBold === true, "the first word is bold");
check(box.SelColor === 255, "the first word has the table's colour");
box.SelStart = 11;
box.SelLength = 5;
check(box.SelItalic === true, "the second word is italic");

var refused = 0;
try {
  box.BorderStyle = 5;
} catch (e) {
  refused = e.number & 0xFFFF;
}
check(refused === 380, "BorderStyle 5 is refused with error 380 (" + refused + ")");

// The engine's own way of creating an object gives the same control.
var other = new ActiveXObject("kelvane.Scrivora");
other.Text = "\u00fcber";
check(other.Text === "\u00fcber", "a control made with new ActiveXObject keeps its text");
