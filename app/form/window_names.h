#pragma once

namespace roomcard {

// Names by which the desk's tools and scripts find the main window, the same in both views and
// as earlier versions of the program showed them, whatever the code around them is called.

/// The main window's caption.
inline constexpr const char* kWindowCaption = "reader";
inline constexpr const wchar_t* kWindowCaptionWide = L"reader";

/// The Win32 window class of the main window.
inline constexpr const wchar_t* kWindowClassName = L"TForm1";

}  // namespace roomcard
