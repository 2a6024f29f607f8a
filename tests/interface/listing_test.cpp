// scrivora-reg's object-browser listing of the library file's type library.
#include "apps/scrivora-reg/listing.h"

#include <gtest/gtest.h>

#include "platform/ole/typelib_resource.h"

namespace {

// Renders the type library resource as text and checks it by substring search. Headings are sought
// one after another from the last match, which fixes their order. Sample member lines may stand
// anywhere but must match exactly.
TEST(Listing, GroupsPropertiesByCategoryAndShowsEveryKindOfMember) {
  const auto bytes = ole::find_resource(KELVANE_OCX, "TYPELIB", 1);
  ASSERT_TRUE(bytes);
  // Works from the resource bytes, so no control is created.
  const std::string text = scrivora_reg::list_library(ole::deserialize(*bytes));

  // Browsable categories in order, then the run-time-only properties.
  std::size_t at = 0;
  for (const char* heading : {"   Misc\n", "   Font\n", "   Appearance\n", "   Behavior\n",
                              "   Text\n", "   (non-browsable)\n"}) {
    // Searching from the previous heading makes a category that moved ahead of its predecessor
    // come back as npos.
    const std::size_t next = text.find(heading, at);
    ASSERT_NE(next, std::string::npos) << heading;
    at = next;
  }
  // The closing newline pins the end of a line: "id 5\n" would not match an id of 50.
  for (const char* line : {
           "coclass Scrivora {90F8BD2B-D0A1-4D64-AC0C-9B872EFE95DF} [control, cancreate]\n",
           "    Property Font As IFontDisp  [Get/Set]  id 0x6803001C\n",
           "    Property SelTabs(ByRef Element As Integer) As Variant  [Get/Let]  id 0x68030003\n",
           "    Sub SetCursorLocation(ByRef Column As Long, ByRef Line As Long)  id 0x60030047\n",
           "    Function GetLineFromChar(ByRef CHAR As Long) As Long  id 0x60030042\n",
           "    Event KeyPress(ByRef KeyAscii As Integer)  id 5\n",
           "      \"Returns/sets the number of tabs in a control.  Used in conjunction with the "
           "SelTab Property.\"\n",
           "    BynaryCompare = 0\n",
           "    SizeAll = 15\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
