// The clipboard seam: what a copy offers and a paste takes, in the formats the box
// reads and writes. The headless backend keeps the content in the process; the Qt
// backend puts it on the desktop's clipboard, where other programs see it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ui {

struct ClipboardContent {
  // Plain text, lines ending in CR LF as the box keeps them (a backend converts to the
  // desktop's convention).
  std::optional<std::u16string> text;
  // RTF as its bytes, exactly as another program would read or write the file.
  std::optional<std::string> rtf;
  // Local file paths (a file manager's copy).
  std::optional<std::vector<std::u16string>> files;

  bool empty() const { return !text && !rtf && !files; }
  friend bool operator==(const ClipboardContent&, const ClipboardContent&) = default;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces what the clipboard holds; an empty content clears it.
  virtual void set_content(ClipboardContent content) = 0;
  // What the clipboard holds now, whoever put it there; empty when nothing usable.
  virtual ClipboardContent content() const = 0;
};

// The current backend's clipboard.
Clipboard& clipboard();

}  // namespace ui
