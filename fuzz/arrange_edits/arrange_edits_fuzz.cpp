// Fuzzes the arrangement pass through the real control object: a few arrangeable words
// (letters that also occur in RTF markup), ArrangeWords on, then a random sequence of
// typed keys, selection moves, SelText, Text and TextRTF writes, Clear and selection
// formatting. After every step the document must still be RTF that a fresh box reads back
// to the same text, and its plain text must be what the edits made of it: the pass may only
// change the case of letters (a matched word takes the form stored in the table).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapters/box_adapter.h"
#include "adapters/common_dialog_adapter.h"
#include "interface/scrivora_object.h"
#include "platform/ole/abi.h"
#include "platform/ole/automation.h"
#include "platform/ole/bstr.h"
#include "platform/ole/variant.h"

namespace {

using namespace ole;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool done() const { return p_ == end_; }
  std::uint8_t byte() { return p_ == end_ ? 0 : *p_++; }
  // Letters common in RTF control words, a space, and (when allowed) line breaks.
  std::u16string text(std::size_t most, bool breaks) {
    static constexpr char16_t letters[] = u"abdefilnoprtuABFP ";
    std::u16string s;
    for (std::size_t n = byte() % (most + 1); n > 0 && !done(); --n) {
      const std::uint8_t c = byte();
      if (breaks && c >= 0xf8)
        s += u"\r\n";
      else
        s += letters[c % (std::size(letters) - 1)];
    }
    return s;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

char16_t folded(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool same_but_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

class Control {
 public:
  Control() {
    auto box = adapters::make_rich_text_box();
    box_ = box.get();
    object_ = kelvane::ScrivoraObject::create(std::move(box), adapters::make_common_dialog());
    control_ = Automation(object_.query<IDispatch>(IID_IDispatch));
  }
  scrivora::Box& box() { return *box_; }
  richtext::RichTextBox& engine() { return adapters::engine_of(*box_); }

  // args in declaration order; every call here is one the control must accept.
  void invoke(const char16_t* name, WORD flags, std::vector<Variant> args) {
    ComError error(S_OK);
    std::vector<Arg> in(args.begin(), args.end());
    if (control_.try_invoke(control_.id_of(name), flags, std::move(in), nullptr, &error) != S_OK) {
      std::fprintf(stderr, "%s failed with %08x: %s\n", to_utf8(name).c_str(),
                   static_cast<unsigned>(error.code()), to_utf8(error.description()).c_str());
      std::abort();
    }
  }
  void put(const char16_t* name, Variant v) { invoke(name, DISPATCH_PROPERTYPUT, {std::move(v)}); }

 private:
  scrivora::Box* box_ = nullptr;
  ComPtr<IUnknown> object_;
  Automation control_;
};

// Deletes what Backspace deletes: the selection, else the character (or line break)
// before the caret.
void backspace(std::u16string& text, LONG start, LONG length) {
  if (length > 0) {
    text.erase(start, length);
  } else if (start >= 2 && text.compare(start - 2, 2, u"\r\n") == 0) {
    text.erase(start - 2, 2);
  } else if (start > 0) {
    text.erase(start - 1, 1);
  }
}

void check_document(Control& c, const std::u16string& expected) {
  const std::u16string text = c.box().Text();
  if (!same_but_case(text, expected)) std::abort();
  auto fresh = adapters::make_rich_text_box();
  fresh->set_TextRTF(c.box().TextRTF());
  if (fresh->Text() != text) std::abort();
}

void step(Input& in, Control& c, std::u16string& model) {
  switch (in.byte() % 9) {
    case 0: {  // typed keys at a chosen selection
      c.put(u"SelStart", Variant::from_i4(in.byte()));
      c.put(u"SelLength", Variant::from_i4(in.byte() % 8));
      for (int n = in.byte() % 12; n > 0 && !in.done(); --n) {
        const LONG start = c.box().SelStart(), length = c.box().SelLength();
        const std::uint8_t k = in.byte();
        if (k >= 0xf0) {
          c.engine().key_press(8);
          backspace(model, start, length);
        } else if (k >= 0xe8) {
          c.engine().key_press(13);
          model.replace(start, length, u"\r\n");
        } else {
          static constexpr char16_t keys[] = u"abdefilnoprtuABFP ";
          const char16_t ch = keys[k % (std::size(keys) - 1)];
          c.engine().key_press(static_cast<SHORT>(ch));
          model.replace(start, length, 1, ch);
        }
      }
      break;
    }
    case 1: {
      c.put(u"SelStart", Variant::from_i4(in.byte()));
      c.put(u"SelLength", Variant::from_i4(in.byte() % 16));
      const LONG start = c.box().SelStart(), length = c.box().SelLength();
      const std::u16string s = in.text(12, true);
      c.put(u"SelText", Variant::from_string(s));
      model.replace(start, length, s);
      break;
    }
    case 2: {
      const std::u16string s = in.text(40, true);
      c.put(u"Text", Variant::from_string(s));
      model = s;
      break;
    }
    case 3:
      c.invoke(u"Clear", DISPATCH_METHOD, {});
      model.clear();
      break;
    case 4:
      c.put(u"TextRTF", Variant::from_string(c.box().TextRTF()));
      break;
    case 5: {
      static constexpr const char16_t* styles[] = {u"SelBold", u"SelItalic", u"SelUnderline",
                                                   u"SelStrikeThru"};
      c.put(u"SelStart", Variant::from_i4(in.byte()));
      c.put(u"SelLength", Variant::from_i4(in.byte() % 16));
      c.put(styles[in.byte() % 4], Variant::from_bool(in.byte() & 1));
      break;
    }
    case 6:
      c.put(u"SelColor", Variant::from_i4(static_cast<LONG>(in.byte()) * 0x010101));
      break;
    case 7: {
      const std::u16string word = in.text(4, false);
      const auto flag = [&] { return Variant::from_bool(in.byte() & 1); };
      c.invoke(u"AddArrangableWord", DISPATCH_METHOD,
               {Variant::from_string(word), flag(), Variant::from_i4(in.byte() & 3 ? 255 : 0),
                flag(), flag(), flag()});
      break;
    }
    default:
      c.put(u"ArrangeWords", Variant::from_bool(in.byte() % 4 != 0));
      break;
  }
  check_document(c, model);
  // The pass may have changed the case of letters; what the box holds is the new base.
  model = c.box().Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  {
    Control c;
    std::u16string model;
    c.put(u"ArrangeWords", Variant::from_bool(true));
    for (int steps = 0; steps < 32 && !in.done(); ++steps) step(in, c, model);
  }
  kelvane::ScrivoraObject::bury_released();
  return 0;
}
