// The event sink: arguments reach the handler in declaration order, by-reference ones
// pointing at the caller's variables, and each event is recorded as it arrived.
#include "platform/container/event_sink.h"

#include <gtest/gtest.h>

#include "platform/ole/com_error.h"

namespace container {
namespace {

constexpr ole::IID EventsIid{0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(EventSink, HandsTheArgumentsOnInDeclarationOrderAndWritesBackThroughReferences) {
  auto sink = EventSink::create(EventsIid, [](ole::DISPID id, std::span<ole::VARIANT> args) {
    if (id == 4) *args[0].piVal = 0;  // first declared argument
  });
  ole::SHORT key_code = 65, shift = 1;
  ole::VARIANT args[2];  // DISPPARAMS order: last argument first
  args[0].vt = ole::VT_BYREF | ole::VT_I2;
  args[0].piVal = &shift;
  args[1].vt = ole::VT_BYREF | ole::VT_I2;
  args[1].piVal = &key_code;
  ole::DISPPARAMS params{args, nullptr, 2, 0};
  ASSERT_EQ(
      sink->Invoke(4, ole::GUID_NULL, 0, ole::DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
      ole::S_OK);
  EXPECT_EQ(key_code, 0);
  EXPECT_EQ(shift, 1);
  ASSERT_EQ(sink->events().size(), 1u);
  EXPECT_EQ(sink->events()[0].id, 4);
  EXPECT_EQ(sink->events()[0].args,
            (std::vector<ole::Variant>{ole::Variant::from_i2(65), ole::Variant::from_i2(1)}));
}

TEST(EventSink, AnswersForItsEventInterfaceAndTurnsAHandlerErrorIntoAnException) {
  auto sink = EventSink::create(EventsIid, [](ole::DISPID, std::span<ole::VARIANT>) {
    throw ole::ComError(ole::E_FAIL, u"handler failed");
  });
  ole::ComPtr<ole::IDispatch> as_events;
  EXPECT_EQ(sink->QueryInterface(EventsIid, as_events.put_void()), ole::S_OK);
  ole::EXCEPINFO info{};
  ole::DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(
      sink->Invoke(1, ole::GUID_NULL, 0, ole::DISPATCH_METHOD, &none, nullptr, &info, nullptr),
      ole::DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, ole::E_FAIL);
  ole::SysFreeString(info.bstrDescription);
}

}  // namespace
}  // namespace container
