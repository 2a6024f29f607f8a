// A plain C++ host: creates kelvane.Scrivora by its ProgID, drives it by name, answers its
// events, reads its errors, and calls the dual interface from <scrivora/kelvane.h>.
// The control must be registered first (scrivora-reg register .../kelvane.ocx).
#include <scrivora/kelvane.h>
#include <scrivora/ole.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const ole::Variant& v) {
  return ole::to_utf8(v.to_string());
}

int run() {
  ole::CoInitialize(nullptr);
  const ole::Automation box = ole::Automation::create(kelvane::ProgID_Scrivora);

  // Events, bound by name from the control's type information.
  ole::EventBinding events(box.object());
  int changes = 0;
  events.on(u"Change", [&](std::span<ole::VARIANT>) { ++changes; });

  box.put(u"Text", ole::Variant::from_string(u"Hello from a C++ host\r\nsecond line"));
  std::printf("Text: %s\n", utf8(box.get(u"Text")).c_str());

  // Names are case-insensitive; by-reference arguments come back typed as declared.
  ole::Variant position = ole::Variant::from_i4(25);
  const ole::Variant line = box.call(u"getlinefromchar", {ole::by_ref(position)});
  std::printf("character 25 is on line %d\n", line.to_i4());

  // Word arrangement: "host" in bold red whenever the text changes.
  box.call(u"AddArrangableWord",
           {ole::Variant::from_string(u"host"), ole::Variant::from_bool(true),
            ole::Variant::from_i4(0x0000FF), ole::Variant::from_bool(false),
            ole::Variant::from_bool(false), ole::Variant::from_bool(false)});
  box.put(u"ArrangeWords", ole::Variant::from_bool(true));
  box.put(u"Text", ole::Variant::from_string(u"A host, arranged"));

  // The dual interface through its vtable.
  auto dual = ole::ComPtr<ole::IDispatch>(box.object())
                  .query<kelvane::_Scrivora>(kelvane::IID__Scrivora);
  ole::LONG caret = -1;
  if (!dual || ole::FAILED(dual->GetCursorPosition(&caret))) return 1;
  std::printf("caret at %d, %d Change events\n", caret, changes);

  // A member's error arrives as ole::ComError with its number and description.
  try {
    box.put(u"BorderStyle", ole::Variant::from_i4(7));
  } catch (const ole::ComError& e) {
    std::printf("BorderStyle = 7 failed: error %d, %s\n", e.number(),
                ole::to_utf8(e.description()).c_str());
  }
  return changes > 0 ? 0 : 1;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const ole::ComError& e) {
    std::fprintf(stderr, "cpp-host: error 0x%08X: %s\n", static_cast<unsigned>(e.code()),
                 ole::to_utf8(e.description()).c_str());
    return 1;
  }
}
