// The control object's lifecycle: the two children, the connection to the box's events,
// and the layout that lays the box over the whole control on Initialize and Resize.
#include "control/scrivora.h"

#include <utility>

#include "platform/ole/com_error.h"

namespace scrivora {

Scrivora::Scrivora(std::unique_ptr<Box> box, std::unique_ptr<CommonDialog> dialog,
                   ControlSite& site)
    : MSRTB(std::move(box)), CD(std::move(dialog)), site_(site) {
  // Every member of the control relies on both children for the object's whole life.
  if (!MSRTB || !CD) throw ole::ComError(ole::E_POINTER, u"Scrivora needs both children");
  MSRTB->set_events(this);
}

Scrivora::~Scrivora() {
  MSRTB->set_events(nullptr);
}

void Scrivora::Initialize() {
  layout();
}

void Scrivora::Resize() {
  layout();
}

// The box covers the control from its top-left corner: no margin, no border inset and
// no minimum size. A refused value ends the layout and goes back with the event.
void Scrivora::layout() {
  MSRTB->set_Left(0);
  MSRTB->set_Top(0);
  MSRTB->set_Width(site_.Width());
  MSRTB->set_Height(site_.Height());
}

}  // namespace scrivora
