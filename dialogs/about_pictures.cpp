// The about box's pictures, drawn here as data: the window icon (a page of text), the
// picture beside the product name (a pen over a disc), both 32 x 32 in the 16-colour
// palette, and the link's pointing-hand cursor, 32 x 32 monochrome with its hot spot at
// the tip of the index finger.
#include "dialogs/about_pictures.h"

#include <utility>

namespace scrivora {
namespace {

// Builds each of the about box's three pictures from rows of text, one character per pixel, and
// hands it out as a shared read-only image. The three public functions each pass their own table
// to one helper, which fills in the fields and fixes the size. Each function keeps its result in a
// local static, so the table is turned into an image on the first call that succeeds and later
// calls return the same object. They share no other state and can be called in any order.
std::shared_ptr<const ui::Image> image(std::string id, int colours, std::vector<std::string> rows,
                                       int hot_x = 0, int hot_y = 0) {
  auto result = std::make_shared<ui::Image>();
  result->id = std::move(id);
  // The size is set here and not taken from the rows, so a table needs 32 strings of 32 characters
  // each to agree with it.
  result->width = 32;
  result->height = 32;
  result->colours = colours;
  result->rows = std::move(rows);
  // The hot spot counts from zero at the top-left pixel, x being the character's place in its row
  // and y the row. The two pictures leave it at the default 0, 0.
  result->hot_x = hot_x;
  result->hot_y = hot_y;
  return result;
}

}  // namespace

// The caller gets a shared pointer to const: it can keep the icon as long as it likes but can't
// alter the copy that others see.
std::shared_ptr<const ui::Image> about_window_icon() {
  // The folded corner widens by one column a row: the sheet's right edge runs from column 21 in
  // row 3 to column 25 in row 7, counted from zero. Shifting one of these rows breaks the
  // diagonal.
  static const auto icon =
      image("about-window-icon", 16,
            {
                "................................", "................................",
                "......000000000000000...........", "......0FFFFFFFFFFFFF00..........",
                "......0FFFFFFFFFFFFF070.........", "......0FFFFFFFFFFFFF0770........",
                "......0FFFFFFFFFFFFF07770.......", "......0FFFFFFFFFFFFF077770......",
                "......0FFCCCFFFFFFFFFFFFF0......", "......0FFCCCFFFFFFFFFFFFF0......",
                "......0FFCCCFFFFFFFFFFFFF0......", "......0FFCCC44444444444FF0......",
                "......0FFFFFFFFFFFFFFFFFF0......", "......0FFFFFFFFFFFFFFFFFF0......",
                "......0FF44444444444444FF0......", "......0FFFFFFFFFFFFFFFFFF0......",
                "......0FFFFFFFFFFFFFFFFFF0......", "......0FF44444444444444FF0......",
                "......0FFFFFFFFFFFFFFFFFF0......", "......0FFFFFFFFFFFFFFFFFF0......",
                "......0FF44444444444444FF0......", "......0FFFFFFFFFFFFFFFFFF0......",
                "......0FFFFFFFFFFFFFFFFFF0......", "......0FF44444444444444FF0......",
                "......0FFFFFFFFFFFFFFFFFF0......", "......0FFFFFFFFFFFFFFFFFF0......",
                "......0FF44444444FFFFFFFF0......", "......0FFFFFFFFFFFFFFFFFF0......",
                "......0FFFFFFFFFFFFFFFFFF0......", "......00000000000000000000......",
                "................................", "................................",
            });
  return icon;
}

// Handed out in the same way as the window icon, but held in a static of its own, so asking for
// one doesn't build the other.
std::shared_ptr<const ui::Image> about_picture() {
  // The pen's shaft is the run of three 4s that moves one column left with each row, from columns
  // 22 to 24 in row 8 down to columns 7 to 9 in row 23.
  static const auto picture =
      image("about-picture", 16,
            {
                "................................", "................................",
                "............33333333............", "..........333333333333..........",
                "........33333BBBBBB33333........", ".......333BBBBBBBBBBBB33340.....",
                "......333BBBBBBBBBBBBBB340......", ".....333BFFFFBBBBBBBBBB4043.....",
                "....333BBBBBBBBBBBBBBB444333....", "....33BBBBBBBBBBBBBBB444BB33....",
                "...33BBBBBBBBBBBBBBB444BBBB33...", "...33BBBBBBBBBBBBBB444BBBBB33...",
                "..333BBBBBBBBBBBBB444BBBBBB333..", "..33BBBBBBBBBBBBB444BBBBBBBB33..",
                "..33BBBBBBBBBBBB444BBBBBBBBB33..", "..33BBBBBBBBBBB444BBBBBBBBBB33..",
                "..33BBBBBBBBBB444BBBBBBBBBBB33..", "..33BBBBBBBBB444BBBBBBBBBBBB33..",
                "..33BBBBBBBB444BBBBBBBBBBBBB33..", "..333BBBBBB444BBBBBBBBBBBBB333..",
                "...33BBBBB444BBBBBBBBBBBBBB33...", "...33BBBB444BBBBBBBBBBBBBBB33...",
                "....33BB444BBBBBBBBBBBBBBB33....", "....333444BBBBBBBBBBBBBBB333....",
                ".....3444BBBBBBBBBBBBBBB333.....", "......443BBBBBBBBBBBBBB333......",
                "......4333BBBBBBBBBBBB333.......", "........33333BBBBBB33333........",
                "..........333333333333..........", "............33333333............",
                "................................", "................................",
            });
  return picture;
}

// Unlike the two pictures, this image depends on its hot spot, so the drawing and the last two
// arguments have to change together.
std::shared_ptr<const ui::Image> hand_cursor() {
  // X draws the outline and o fills it. The hand takes up rows 0 to 19, and the blank rows below
  // bring the table to 32. The hot spot 5, 0 is the left of the two X characters that top the
  // index finger.
  static const auto cursor =
      image("hand-cursor", 2,
            {
                ".....XX.........................", "....XooX........................",
                "....XooX........................", "....XooX........................",
                "....XooX........................", "....XooXXX......................",
                "....XooXooXXX...................", "....XooXooXooXX.................",
                "XXX.XooXooXooXoX................", "XooXXooooooooXoX................",
                "XoooXoooooooooooX...............", ".XooXoooooooooooX...............",
                "..XoXoooooooooooX...............", "..XooooooooooooX................",
                "...XoooooooooooX................", "...XooooooooooX.................",
                "....XoooooooooX.................", "....XoooooooooX.................",
                ".....XoooooooX..................", ".....XXXXXXXXX..................",
                "................................", "................................",
                "................................", "................................",
                "................................", "................................",
                "................................", "................................",
                "................................", "................................",
                "................................", "................................",
            },
            5, 0);
  return cursor;
}

}  // namespace scrivora
