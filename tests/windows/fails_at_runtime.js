// Must fail with: the control's text was read
// An error thrown by the script, after it has used the control, fails the run.
var box = new ActiveXObject("kelvane.Scrivora");
box.Text = "typed";
if (box.Text !== "never") throw new Error("the control's text was read: " + box.Text);
