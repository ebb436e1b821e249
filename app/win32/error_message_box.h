#pragma once

#include <windows.h>

#include <string>

namespace roomcard::win32 {

/// The application's title: the program file's name without its extension ("roomcard-bridge").
std::wstring applicationTitle();

/// The message as the box shows it: a full stop added when it does not end with one.
std::string errorBoxText(const std::string& message);

/// The application's standard error box: the message (Big5, shown through code page 950), an
/// error icon and OK, captioned with the application's title. Modal to `owner`, or to the
/// thread when there is none. Window thread.
void showErrorMessageBox(const std::string& message, HWND owner);

}  // namespace roomcard::win32
