// scrivora-demo: a small host program. It creates kelvane.Scrivora through the registry
// and the class loader (registering the built kelvane.ocx first when the class is not
// registered), places it on a form in the container, prints every event it raises,
// drives it late-bound by name, and saves and reloads the form file.
//
//   scrivora-demo [FORM-FILE]      (default: scrivora-demo-form.json in the temp folder)
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "platform/container/form.h"
#include "platform/ole/automation.h"
#include "platform/ole/bstr.h"
#include "platform/ole/class_loader.h"
#include "platform/ole/com_error.h"
#include "platform/ole/event_binding.h"
#include "platform/ole/variant.h"

namespace {

using ole::Variant;

// Takes the control through a host's whole cycle: make its class creatable, place it on a form,
// listen to it, drive it by member name, then save the form and load it into a second one. The
// change callback and the event sink are attached before the first resize or property write, so
// whatever those steps raise is printed. Failures travel as ole::ComError up to main, which turns
// them into exit status 1.
constexpr const char16_t* ProgId = u"kelvane.Scrivora";

// Gives printable text for a value. A value whose conversion throws ComError is shown by its type
// number, such as "(vt 10)", so one unprintable value does not end the run.
std::string shown(const Variant& v) {
  if (v.vt() == ole::VT_DISPATCH) return "(object)";
  try {
    return ole::to_utf8(v.to_string());
  } catch (const ole::ComError&) {
    return "(vt " + std::to_string(v.vt()) + ")";
  }
}

// Whether the registry leads to a class factory for the ProgID.
bool registered() {
  ole::CLSID clsid{};
  if (ole::FAILED(ole::CLSIDFromProgID(ProgId, &clsid))) return false;
  ole::ComPtr<ole::IClassFactory> factory;
  // Knowing the ProgID is not enough: asking for the factory makes the loader open the library, so
  // an entry whose library is gone counts as not registered.
  return ole::SUCCEEDED(ole::CoGetClassObject(clsid, ole::CLSCTX_INPROC_SERVER, nullptr,
                                              ole::IID_IClassFactory, factory.put_void()));
}

// Registers the library when the class is unknown to the registry (or registered at a
// library that no longer loads).
void ensure_registered(const std::string& library) {
  // A class that already works is left alone, even if it is registered at another path than
  // library.
  if (registered()) return;
  std::cout << "registering " << library << "\n";
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw ole::ComError(ole::CO_E_DLLNOTFOUND, ole::from_utf8(dlerror()));
  using RegisterFn = ole::HRESULT (*)();
  auto do_register = reinterpret_cast<RegisterFn>(dlsym(handle, "DllRegisterServer"));
  // A library without the entry point gives an error code here rather than a call through null.
  const ole::HRESULT h = do_register ? do_register() : ole::CO_E_ERRORINDLL;
  // The result is kept in h so that the handle is closed before check can throw.
  dlclose(handle);
  ole::check(h);
}

int run(const std::filesystem::path& form_file) {
  ensure_registered(SCRIVORA_DEMO_OCX);

  container::Form form(u"DemoForm");
  container::PlacedControl& placed = form.place(u"Scrivora1", ProgId);
  std::cout << "placed Scrivora1 (" << ole::to_utf8(ProgId) << ") at 4815 x 3645 twips\n";
  placed.site->on_change([](std::u16string_view name) {
    std::cout << "  property changed: " << ole::to_utf8(name) << "\n";
  });

  // The handlers are bound by event name from the control's type information.
  ole::EventBinding events(placed.object.get());
  events.on_any([](ole::DISPID, std::u16string_view name, std::span<ole::VARIANT> args) {
    std::cout << "  event " << ole::to_utf8(name) << " (" << args.size() << " arguments)\n";
  });
  std::cout << "connected an event sink\n";

  // There are 1440 twips to an inch, so this is 5 by 2 inches.
  form.resize(u"Scrivora1", {7200, 2880});
  std::cout << "resized to 7200 x 2880 twips\n";

  const ole::Automation scrivora(placed.dispatch());
  std::cout << "Text = \"The quick brown fox jumps over the lazy dog\"\n";
  scrivora.put(u"Text", Variant::from_string(u"The quick brown fox jumps over the lazy dog"));
  std::cout << "Text reads \"" << shown(scrivora.get(u"Text")) << "\"\n";
  std::cout << "BorderStyle reads " << shown(scrivora.get(u"BorderStyle")) << "\n";
  std::cout << "MaxLength reads " << shown(scrivora.get(u"MaxLength")) << "\n";
  std::cout << "SelStart reads " << shown(scrivora.get(u"SelStart")) << "\n";

  std::cout << "AddArrangableWord \"quick\" (bold, red) and \"lazy\" (italic, blue)\n";
  // Arguments go by position: the word, bold, colour, italic, then two more switches left off.
  // Colours hold red in the low byte, so 0x0000FF is red and 0xFF0000 in the next call is blue.
  scrivora.call(u"AddArrangableWord", {Variant::from_string(u"quick"), Variant::from_bool(true),
                                       Variant::from_i4(0x0000FF), Variant::from_bool(false),
                                       Variant::from_bool(false), Variant::from_bool(false)});
  scrivora.call(u"AddArrangableWord", {Variant::from_string(u"lazy"), Variant::from_bool(false),
                                       Variant::from_i4(0xFF0000), Variant::from_bool(true),
                                       Variant::from_bool(false), Variant::from_bool(false)});
  std::cout << "ArrangeWords = True\n";
  scrivora.put(u"ArrangeWords", Variant::from_bool(true));
  std::cout << "Text = \"A quick fix for a lazy afternoon\"\n";
  // This text contains both added words and is set after ArrangeWords is on, so the TextRTF
  // printed next shows what the control made of them.
  scrivora.put(u"Text", Variant::from_string(u"A quick fix for a lazy afternoon"));
  std::cout << "TextRTF reads:\n" << shown(scrivora.get(u"TextRTF")) << "\n";

  form.save(form_file);
  std::cout << "saved the form to " << form_file << "\n";

  // The sink listened to the first control only; the reloaded one gets none, so no event lines are
  // printed for it.
  events.disconnect();
  container::Form reloaded(u"Reloaded");
  reloaded.load(form_file);
  // The saved form held a single control, so index 0 is the reloaded Scrivora1.
  const ole::Automation again(reloaded.controls().at(0)->dispatch());
  std::cout << "loaded it again: " << reloaded.controls().size() << " control, Text \""
            << shown(again.get(u"Text")) << "\", ArrangeWords " << shown(again.get(u"ArrangeWords"))
            << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument this is an empty string, which matches no option below and leads to the
  // default path.
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::cout << "usage: scrivora-demo [FORM-FILE]\n"
                 "Creates kelvane.Scrivora through the registry, drives it by name, prints its\n"
                 "events, and saves and loads the form in FORM-FILE (default: "
                 "scrivora-demo-form.json in the temporary folder).\n";
    return 0;
  }
  if (first == "--version") {
    std::cout << "scrivora-demo (Scrivora) " SCRIVORA_VERSION "\n";
    return 0;
  }
  // A lone "-" is one character long and so passes as a file name, while "-x" or a second argument
  // ends with status 2.
  if (argc > 2 || (first.size() > 1 && first[0] == '-')) {
    std::cerr << "usage: scrivora-demo [FORM-FILE]\n";
    return 2;
  }
  const std::filesystem::path form_file =
      argc > 1 ? std::filesystem::path(argv[1])
               : std::filesystem::temp_directory_path() / "scrivora-demo-form.json";
  try {
    return run(form_file);
  } catch (const ole::ComError& e) {
    // The cast to unsigned matches %08X, so a negative HRESULT such as E_INVALIDARG prints as
    // 0x80070057.
    std::fprintf(stderr, "scrivora-demo: error 0x%08X: %s\n", static_cast<unsigned>(e.code()),
                 ole::to_utf8(e.description()).c_str());
    return 1;
  }
}
