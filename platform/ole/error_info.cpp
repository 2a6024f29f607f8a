// Standard error texts, one row per error, and the error object a failed call leaves.
#include "platform/ole/error_info.h"

#include <string>

#include "platform/ole/com_ptr.h"

namespace ole {

namespace {

// Maps error codes to fixed texts and leaves an error object on the calling thread, using those
// texts when a failure brings no description of its own.
struct ErrorText {
  HRESULT code;
  std::u16string_view text;
};

// Searched from the top, so the first row for a code wins. Several codes may share a text, as the
// control and DISP_E_ overflow errors do.
constexpr ErrorText error_texts[] = {
    {CTL_E_ILLEGALFUNCTIONCALL, u"Invalid procedure call or argument"},
    {CTL_E_OVERFLOW, u"Overflow"},
    {CTL_E_OUTOFMEMORY, u"Out of memory"},
    {CTL_E_TYPEMISMATCH, u"Type mismatch"},
    {CTL_E_BADFILENAMEORNUMBER, u"Bad file name or number"},
    {CTL_E_FILENOTFOUND, u"File not found"},
    {CTL_E_BADFILEMODE, u"Bad file mode"},
    {CTL_E_DEVICEIOERROR, u"Device I/O error"},
    {CTL_E_DISKFULL, u"Disk full"},
    {CTL_E_BADFILENAME, u"Bad file name"},
    {CTL_E_PERMISSIONDENIED, u"Permission denied"},
    {CTL_E_PATHFILEACCESSERROR, u"Path/File access error"},
    {CTL_E_PATHNOTFOUND, u"Path not found"},
    {CTL_E_INVALIDUSEOFNULL, u"Invalid use of Null"},
    {CTL_E_INVALIDPROPERTYVALUE, u"Invalid property value"},
    {CTL_E_INVALIDPROPERTYARRAYINDEX, u"Invalid property array index"},
    {CTL_E_SETNOTSUPPORTED, u"Can't set property: property is read-only"},
    {CTL_E_SETNOTPERMITTED, u"'Set' not permitted"},
    {CTL_E_GETNOTSUPPORTED, u"Property is write-only"},
    {DISP_E_OVERFLOW, u"Overflow"},
    {DISP_E_TYPEMISMATCH, u"Type mismatch"},
    {E_OUTOFMEMORY, u"Out of memory"},
};

}  // namespace

// The view points at a string literal, so it stays valid after the call. An unlisted code gives an
// empty view.
std::u16string_view standard_error_text(HRESULT code) noexcept {
  for (const ErrorText& e : error_texts)
    if (e.code == code) return e.text;
  return {};
}

void set_error_info(REFIID iid, HRESULT code, std::u16string_view description,
                    std::u16string_view source) noexcept {
  ComPtr<ICreateErrorInfo> create;
  // Failing here, or while copying the strings, returns before SetErrorInfo, so the thread keeps
  // whatever error object it had.
  if (FAILED(CreateErrorInfo(create.put()))) return;
  // The code serves only to choose this text; the error object has no field for it.
  if (description.empty()) description = standard_error_text(code);
  try {
    // The setters take mutable, null-terminated strings, which a view does not guarantee, hence
    // the copies.
    std::u16string d(description), s(source);
    create->SetGUID(iid);
    create->SetDescription(d.data());
    create->SetSource(s.data());
  } catch (...) {
    return;
  }
  // The queried pointer is a temporary that lives until SetErrorInfo has returned.
  SetErrorInfo(0, create.query<IErrorInfo>(IID_IErrorInfo).get());
}

}  // namespace ole
