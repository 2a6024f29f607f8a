// modLink: the font hand-off between ShowSetFont and frmSetFont. One per thread that uses
// the library, shared by every control on that thread; never cleared, so after
// ShowSetFont it still refers to the last font handed over.
#pragma once

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"

namespace scrivora::modLink {

// The thread's LinkFont. A function rather than an inline thread_local variable: such a
// variable with a destructor is defined in every object file on Windows, and an extern one
// is reached through a wrapper that crashes there on threads other than the first.
ole::ComPtr<ole::IFontDisp>& LinkFont();

}  // namespace scrivora::modLink
