// modLink: the font hand-off between ShowSetFont and frmSetFont. One per thread that uses
// the library, shared by every control on that thread; never cleared, so after
// ShowSetFont it still refers to the last font handed over.
#pragma once

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"

namespace scrivora::modLink {

extern thread_local ole::ComPtr<ole::IFontDisp> LinkFont;  // defined in show_dialogs.cpp

}  // namespace scrivora::modLink
