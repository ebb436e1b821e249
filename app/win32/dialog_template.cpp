#include "app/win32/dialog_template.h"

namespace roomcard::win32 {

DialogTemplate::DialogTemplate(std::wstring_view caption, DWORD style, short x, short y, short cx, short cy,
                               std::wstring_view font, WORD pointSize) {
    addDword(style | DS_SETFONT);
    addDword(0);  // extended style
    countAt_ = words_.size();
    words_.push_back(0);
    for (const short v : {x, y, cx, cy}) {
        words_.push_back(static_cast<WORD>(v));
    }
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the predefined dialog class
    addText(caption);
    words_.push_back(pointSize);
    addText(font);
}

void DialogTemplate::addControl(std::wstring_view windowClass, std::wstring_view text, DWORD style, short x,
                                short y, short cx, short cy, WORD id) {
    alignToDword();
    addDword(style);
    addDword(0);  // extended style
    for (const short v : {x, y, cx, cy}) {
        words_.push_back(static_cast<WORD>(v));
    }
    words_.push_back(id);
    addText(windowClass);
    addText(text);
    words_.push_back(0);  // no creation data
    ++words_[countAt_];
}

void DialogTemplate::addDword(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
}

void DialogTemplate::addText(std::wstring_view text) {
    words_.insert(words_.end(), text.begin(), text.end());
    words_.push_back(0);
}

void DialogTemplate::alignToDword() {
    // std::vector's storage is aligned for any scalar type, so an even word count is a DWORD boundary.
    if (words_.size() % 2 != 0) {
        words_.push_back(0);
    }
}

}  // namespace roomcard::win32
