// Persistence through the property bag: the fourteen keys, their defaults, the
// conversions, the "font-error" fallback and where a failing key ends the load.
#include <gtest/gtest.h>

#include "platform/container/property_bag.h"
#include "platform/font/font.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ui/headless_script.h"
#include "tests/support/fake_font.h"
#include "tests/support/test_control.h"

namespace scrivora::testing {
namespace {

using container::PropertyBag;
using ole::Variant;

// Loads and saves the control through an in-memory property bag and checks what reaches the box,
// which names are notified and which messages appear. Most tests fill the bag or the fake box
// directly, run ReadProperties or WriteProperties, and then compare the other side. The keys are
// handled in a fixed order with Font last on loading, so a test can tell from the state left
// behind where a failing key stopped the work. The messages come from the headless UI log, which
// is shared by the whole process and reset before each test.
std::vector<std::string> messages_shown() {
  std::vector<std::string> texts;
  for (const auto& s : ui::headless::shown())
    if (s.kind == "message_boxes") texts.push_back(s.what.value("text", ""));
  return texts;
}

// Keeps the bag's own order, which the tests on key order depend on.
std::vector<std::u16string> keys_of(const PropertyBag& bag) {
  std::vector<std::u16string> keys;
  for (const auto& e : bag.entries()) keys.push_back(e.key);
  return keys;
}

// Gives each test its own control and an empty bag. The fixture's members are built before SetUp
// runs, so the reset also drops whatever building the control may have logged.
class Persistence : public ::testing::Test {
 protected:
  void SetUp() override { ui::headless::reset(); }
  TestControl f;
  ole::ComPtr<PropertyBag> bag = PropertyBag::create();
};

// Missing keys are not skipped: each gets its default through the set operation, as the list of
// notifications at the end shows. Font has no default object, so its absence leads to the message
// and then to a change of name on the font the box already has.
TEST_F(Persistence, AnEmptyBagAppliesTheReadingDefaultsThenNamesTheFontCourierNew) {
  // Start away from every default, so each one is seen to be applied.
  f.box->auto_verb_menu = -1;
  f.box->back_color = 0xFF;
  f.box->border_style = 0;
  f.box->bullet_indent = 7;
  f.box->enabled = 0;
  f.box->hide_selection = 0;
  f.box->locked = -1;
  f.box->max_length = 9;
  f.box->mouse_pointer = 3;
  f.box->right_margin = 5;
  f.box->text = u"old";
  f.box->tool_tip_text = u"tip";
  f.box->font = make_fake_font({.name = u"Arial", .size = {123400}, .bold = true});
  // Taken before the load and read after it, so the checks below look at the original font object
  // and would miss the new name if the box were given another one.
  const auto* font_state = fake_font_state(f.box->font.get());

  f.control->ReadProperties(*bag);

  // True is the default for reading, so a control with ArrangeWords off must write an entry of its
  // own, or it would come back switched on.
  EXPECT_EQ(f.control->ArrangeWords(), ole::VARIANT_TRUE);
  EXPECT_EQ(f.box->auto_verb_menu, 0);
  EXPECT_EQ(f.box->back_color, 0x80000005u);
  EXPECT_EQ(f.box->border_style, 1);
  EXPECT_EQ(f.box->bullet_indent, 0);
  EXPECT_EQ(f.box->enabled, -1);
  EXPECT_EQ(f.box->hide_selection, -1);
  EXPECT_EQ(f.box->locked, 0);
  EXPECT_EQ(f.box->max_length, 0);
  EXPECT_EQ(f.box->mouse_pointer, 0);
  EXPECT_EQ(f.box->right_margin, 0);
  EXPECT_EQ(f.box->text, u"");
  EXPECT_EQ(f.box->tool_tip_text, u"");
  EXPECT_EQ(messages_shown(), std::vector<std::string>{"font-error"});
  EXPECT_EQ(font_state->name, u"courier new");
  // A currency value scaled by 10000, so 123400 is 12.34 points. Size and bold survive because
  // only the name is assigned.
  EXPECT_EQ(font_state->size.int64, 123400);
  EXPECT_TRUE(font_state->bold);
  // Each applied key went through its set operation; the font's name is not a property.
  EXPECT_EQ(f.site.changed,
            (std::vector<std::u16string>{u"ArrangeWords", u"AutoVerbMenu", u"BackColor",
                                         u"BorderStyle", u"BulletIndent", u"Enabled",
                                         u"HideSelection", u"Locked", u"MaxLength", u"MousePointer",
                                         u"RightMargin", u"Text", u"ToolTipText"}));
}

// The arrangement switches: an entry under their own names only when on, so a form saved
// with them off is unchanged; a bag without them (any older form) leaves them off.
TEST_F(Persistence, ArrangeSwitchesAreSavedOnlyWhenOn) {
  // WordOnly is set first, yet WholeWords comes first in the bag: the order is the writer's and
  // does not depend on the order of the calls.
  f.control->let_ArrangeSwitchValue(ArrangeSwitch::WordOnly, ole::VARIANT_TRUE);
  f.control->let_ArrangeSwitchValue(ArrangeSwitch::WholeWords, ole::VARIANT_TRUE);
  f.control->WriteProperties(*bag);
  const auto keys = keys_of(*bag);
  // Only the first three keys are compared. KeepCase is off and would sort ahead of both switches
  // if it had an entry.
  EXPECT_EQ(
      std::vector<std::u16string>(keys.begin(), keys.begin() + 3),
      (std::vector<std::u16string>{u"ArrangeWholeWords", u"ArrangeWordOnly", u"ArrangeWords"}));
  EXPECT_EQ(*bag->find(u"ArrangeWordOnly"), Variant::from_bool(true));

  TestControl loaded;
  loaded.control->ReadProperties(*bag);
  EXPECT_EQ(loaded.control->ArrangeSwitchValue(ArrangeSwitch::WholeWords), ole::VARIANT_TRUE);
  EXPECT_EQ(loaded.control->ArrangeSwitchValue(ArrangeSwitch::WordOnly), ole::VARIANT_TRUE);
  EXPECT_EQ(loaded.control->ArrangeSwitchValue(ArrangeSwitch::KeepCase), ole::VARIANT_FALSE);
  // Applied through their set operations, before the Text that runs the pass.
  EXPECT_EQ(
      std::vector<std::u16string>(loaded.site.changed.begin(), loaded.site.changed.begin() + 3),
      (std::vector<std::u16string>{u"ArrangeWholeWords", u"ArrangeWordOnly", u"ArrangeWords"}));

  // A bag saved with the switches off has no entry for them and turns them off on loading.
  auto plain = PropertyBag::create();
  TestControl off;
  off.control->WriteProperties(*plain);
  EXPECT_EQ(plain->find(u"ArrangeWholeWords"), nullptr);
  EXPECT_EQ(plain->find(u"ArrangeKeepCase"), nullptr);
  // Loads into the control that still has both switches on, which shows that a missing entry is
  // applied as False and does not leave the old value.
  loaded.control->ReadProperties(*plain);
  EXPECT_EQ(loaded.control->ArrangeSwitchValue(ArrangeSwitch::WholeWords), ole::VARIANT_FALSE);
  EXPECT_EQ(loaded.control->ArrangeSwitchValue(ArrangeSwitch::WordOnly), ole::VARIANT_FALSE);

  // A switch entry that is not a Boolean ends the load there, like any other key.
  auto bad = PropertyBag::create();
  bad->set(u"ArrangeKeepCase", Variant::from_string(u"sometimes"));
  // Text is read after the switches, so the old text is proof that the load stopped at the bad
  // entry.
  bad->set(u"Text", Variant::from_string(u"new"));
  f.box->text = u"old";
  EXPECT_THROW(f.control->ReadProperties(*bad), ole::ComError);
  EXPECT_EQ(f.box->text, u"old");
}

TEST_F(Persistence, AFontEntryHoldingANameShowsTheMessageThenUsesTheName) {
  bag->set(u"Font", Variant::from_string(u"Tahoma"));
  f.control->ReadProperties(*bag);
  EXPECT_EQ(messages_shown(), std::vector<std::string>{"font-error"});
  // The box keeps its own fake font, which merely takes the new name; fake_font_state could not be
  // used to see this on an object made elsewhere.
  EXPECT_EQ(fake_font_state(f.box->font.get())->name, u"Tahoma");
}

TEST_F(Persistence, AProperFontEntryIsTakenByReferenceWithoutAMessage) {
  auto font = font::make_font({.name = u"Verdana"});
  bag->set(u"Font", Variant::from_dispatch(font.get()));
  f.control->ReadProperties(*bag);
  EXPECT_TRUE(messages_shown().empty());
  EXPECT_EQ(f.box->font.get(), font.get());
  // Font is the last name notified, after Text and ToolTipText, although the saved keys place it
  // between Enabled and HideSelection.
  EXPECT_EQ(f.site.changed.back(), u"Font");
}

TEST_F(Persistence, AFailingFontAssignmentFallsBackToTheNameOfTheCurrentFont) {
  auto font = font::make_font({.name = u"Verdana"});
  bag->set(u"Font", Variant::from_dispatch(font.get()));
  // The count of 1 makes only the first assignment fail, so the fallback runs against a box that
  // works again.
  f.box->fail_on("Font", 1);  // the assignment is refused once
  f.control->ReadProperties(*bag);
  EXPECT_EQ(messages_shown(), std::vector<std::string>{"font-error"});
  // The object read again names the box's own font through its default value, Name.
  EXPECT_NE(f.box->font.get(), font.get());
  EXPECT_EQ(fake_font_state(f.box->font.get())->name, u"Verdana");
}

// The fractions show that the box's single values are saved as they are. Reading BulletIndent
// through the property would already have rounded 12.5 to 12.
TEST_F(Persistence, WritesTheFourteenKeysAlphabeticallyStraightFromTheBox) {
  f.box->bullet_indent = 12.5f;
  f.box->right_margin = 13.5f;
  f.box->mouse_pointer = 3;
  f.box->back_color = 0x80000005;
  f.box->text = u"plain";
  f.control->WriteProperties(*bag);

  EXPECT_EQ(keys_of(*bag),
            (std::vector<std::u16string>{u"ArrangeWords", u"AutoVerbMenu", u"BackColor",
                                         u"BorderStyle", u"BulletIndent", u"Enabled", u"Font",
                                         u"HideSelection", u"Locked", u"MaxLength", u"MousePointer",
                                         u"RightMargin", u"Text", u"ToolTipText"}));
  EXPECT_EQ(*bag->find(u"ArrangeWords"), Variant::from_bool(false));
  EXPECT_EQ(*bag->find(u"BulletIndent"), Variant::from_r4(12.5f));
  EXPECT_EQ(*bag->find(u"RightMargin"), Variant::from_r4(13.5f));
  EXPECT_EQ(*bag->find(u"MousePointer"), Variant::from_i4(3));
  // The color is unsigned in the box but stored as a signed 32-bit number with the same bits, here
  // -2147483643. It is written even though an empty bag would load the same value, unlike a
  // MousePointer of 0, which gets no entry.
  EXPECT_EQ(*bag->find(u"BackColor"), Variant::from_i4(static_cast<LONG>(0x80000005u)));
  EXPECT_EQ(*bag->find(u"Text"), Variant::from_string(u"plain"));
  // The bag holds the font object itself and not a description of it.
  EXPECT_EQ(bag->find(u"Font")->raw().pdispVal, f.box->font.get());
  EXPECT_TRUE(f.site.changed.empty());
}

TEST_F(Persistence, RoundTripKeepsFalseAndFractionsRoundHalfToEven) {
  f.box->bullet_indent = 12.5f;
  f.box->right_margin = 13.5f;
  f.box->mouse_pointer = 0;
  f.box->font = font::make_font({.name = u"Georgia"});
  f.control->WriteProperties(*bag);
  EXPECT_EQ(bag->find(u"MousePointer"), nullptr);  // equal to its default: no entry

  TestControl loaded;
  // Set away from 0, so the check below shows that the missing entry reset it.
  loaded.box->mouse_pointer = 7;
  loaded.control->ReadProperties(*bag);
  EXPECT_EQ(loaded.control->ArrangeWords(), ole::VARIANT_FALSE);
  // The bag still holds 12.5 and 13.5; the loss comes on loading, where the set operations take
  // whole numbers. Each half goes to the even neighbor, 12 and 14.
  EXPECT_EQ(loaded.box->bullet_indent, 12);
  EXPECT_EQ(loaded.box->right_margin, 14);
  EXPECT_EQ(loaded.box->mouse_pointer, 0);
  // Both boxes now share one font object, since the bag passed on the reference.
  EXPECT_EQ(loaded.box->font.get(), f.box->font.get());
  EXPECT_TRUE(messages_shown().empty());
}

TEST_F(Persistence, StoredValuesAreConvertedToTheSetOperationsTypes) {
  // The 5 is turned into the Boolean -1, and is not kept as a 5.
  bag->set(u"ArrangeWords", Variant::from_i4(5));  // any non-zero number: True
  bag->set(u"Locked", Variant::from_string(u"True"));
  bag->set(u"MaxLength", Variant::from_r8(2.5));  // half to even
  bag->set(u"BorderStyle", Variant::from_string(u"0"));
  bag->set(u"Text", Variant::from_i4(42));
  f.control->ReadProperties(*bag);
  EXPECT_EQ(f.control->ArrangeWords(), ole::VARIANT_TRUE);
  EXPECT_EQ(f.box->locked, ole::VARIANT_TRUE);
  EXPECT_EQ(f.box->max_length, 2);
  EXPECT_EQ(f.box->border_style, 0);
  EXPECT_EQ(f.box->text, u"42");
}

// Places a convertible entry on each side of the bad one. Keys before Enabled keep their new
// values, as nothing is rolled back, and later keys are not reached.
TEST_F(Persistence, ANonBooleanEnabledEndsTheLoadThereWithoutTheMessage) {
  bag->set(u"AutoVerbMenu", Variant::from_bool(true));
  bag->set(u"Enabled", Variant::from_string(u"maybe"));
  bag->set(u"HideSelection", Variant::from_bool(false));
  bag->set(u"Text", Variant::from_string(u"new"));
  bag->set(u"Font", Variant::from_string(u"Tahoma"));
  f.box->text = u"design";
  EXPECT_THROW(f.control->ReadProperties(*bag), ole::ComError);
  EXPECT_EQ(f.box->auto_verb_menu, ole::VARIANT_TRUE);  // before Enabled: applied
  EXPECT_EQ(f.box->enabled, ole::VARIANT_TRUE);
  EXPECT_EQ(f.box->hide_selection, ole::VARIANT_TRUE);  // after: untouched
  EXPECT_EQ(f.box->text, u"design");
  EXPECT_EQ(fake_font_state(f.box->font.get())->name, u"Arial");
  // Font is read last, so the Tahoma entry is not reached, and a conversion error in another key
  // does not lead to the font message.
  EXPECT_TRUE(messages_shown().empty());
  // BulletIndent has no entry in the bag, but its default was applied and notified just before
  // Enabled failed.
  EXPECT_EQ(f.site.changed.back(), u"BulletIndent");
}

TEST_F(Persistence, ABoxValueThatCannotBeReadEndsTheWriteThere) {
  // The name with .get makes reading Locked fail, where the plain name would refuse the
  // assignment.
  f.box->fail_on("Locked.get");
  EXPECT_THROW(f.control->WriteProperties(*bag), ole::ComError);
  // HideSelection is the key just before Locked; entries already written stay in the bag.
  EXPECT_EQ(keys_of(*bag).back(), u"HideSelection");
}

TEST_F(Persistence, ABagThatRefusesWritesEndsTheWrite) {
  bag->refuse_writes(ole::E_ACCESSDENIED);
  // Written out rather than with EXPECT_THROW, because the code matters too: the bag's own error
  // must arrive unchanged.
  try {
    f.control->WriteProperties(*bag);
    ADD_FAILURE() << "no error";
  } catch (const ole::ComError& e) {
    EXPECT_EQ(e.code(), ole::E_ACCESSDENIED);
  }
}

}  // namespace
}  // namespace scrivora::testing
