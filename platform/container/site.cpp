// The site of one placed control.
#include "platform/container/site.h"

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"

namespace container {

// Holds one control's extent for it to query, and logs the property changes it reports.
ole::ComPtr<Site> Site::create(Extent extent) {
  return ole::ComPtr<Site>(new Site(extent));
}

ole::HRESULT Site::QueryInterface(ole::REFIID iid, void** out) {
  return query(iid, out, {IID_IScrivoraSite});
}

ole::HRESULT Site::GetExtent(float* width, float* height) {
  if (!width || !height) return ole::E_POINTER;
  *width = extent_.width;
  *height = extent_.height;
  return ole::S_OK;
}

ole::HRESULT Site::OnPropertyChanged(ole::BSTR name) {
  return ole::guarded([&] {
    // Recorded before the handler runs, so the handler already finds the change in changes(). The
    // view it gets refers to that stored entry.
    changes_.emplace_back(ole::bstr_view(name));
    if (on_change_) on_change_(changes_.back());
  });
}

}  // namespace container
