// The system's own headers, for the Win32 backend. The system defines many names of the
// automation ABI as macros (VARIANT_TRUE, LOCALE_USER_DEFAULT, MessageBox ...), so every
// header of this project must be included before this one.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <commdlg.h>
#include <imm.h>
#include <ole2.h>
#include <olectl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winspool.h>
