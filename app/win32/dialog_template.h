#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

namespace roomcard::win32 {

/// A dialog template (DLGTEMPLATE and its DLGITEMTEMPLATEs) built in memory: the layout the
/// dialog box functions read, words aligned as they demand.
class DialogTemplate {
public:
    DialogTemplate(std::wstring_view caption, DWORD style, short x, short y, short cx, short cy,
                   std::wstring_view font, WORD pointSize);

    /// Adds a control of a predefined class ("BUTTON", "STATIC", "COMBOBOX", ...).
    void addControl(std::wstring_view windowClass, std::wstring_view text, DWORD style, short x, short y,
                    short cx, short cy, WORD id);

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void addDword(DWORD value);
    void addText(std::wstring_view text);
    void alignToDword();

    std::vector<WORD> words_;
    std::size_t countAt_ = 0;  // where the template keeps its number of controls
};

}  // namespace roomcard::win32
