#include "app/win32/tray_state_icons.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace roomcard::win32 {
namespace {

/// 0xAARRGGBB, as a 32-bit DIB keeps its pixels.
constexpr std::uint32_t opaque(std::uint32_t rgb) {
    return 0xFF000000u | rgb;
}

/// The program's icon with the mark drawn into its pixels; the icon itself when it cannot be
/// read, so that the tray still shows something.
HICON markedIcon(HICON base, std::uint32_t markRgb, bool bar) {
    ICONINFO info{};
    if (!GetIconInfo(base, &info)) {
        return nullptr;
    }
    BITMAP shape{};
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof shape, &shape);
    const int size = shape.bmWidth;
    HICON marked = nullptr;
    if (info.hbmColor != nullptr && size > 0) {
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = size;
        format.bmiHeader.biHeight = -size;  // top row first
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
        const HDC screen = GetDC(nullptr);
        const bool read =
            GetDIBits(screen, info.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS) == size;
        if (read) {
            // A circle of 56 % of the icon in its lower right corner, edged in white.
            const double diameter = size * 0.56;
            const double radius = diameter / 2;
            const double centre = size - radius;
            const double edge = std::max(1.0, size / 16.0);
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const double dx = x + 0.5 - centre;
                    const double dy = y + 0.5 - centre;
                    const double distance = std::sqrt(dx * dx + dy * dy);
                    if (distance > radius) {
                        continue;
                    }
                    std::uint32_t colour = opaque(markRgb);
                    const bool sign = bar ? std::abs(dx) <= diameter * 0.3 && std::abs(dy) <= diameter * 0.1
                                          : distance <= diameter * 0.16;
                    if (distance > radius - edge || sign) {
                        colour = opaque(0xFFFFFF);
                    }
                    pixels[static_cast<std::size_t>(y) * size + x] = colour;
                }
            }
            void* bits = nullptr;
            const HBITMAP colour = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (colour != nullptr) {
                std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
                // Every pixel's own alpha decides; the mask lets all of them through.
                std::vector<std::uint8_t> maskBits(static_cast<std::size_t>((size + 15) / 16 * 2) * size, 0);
                const HBITMAP mask = CreateBitmap(size, size, 1, 1, maskBits.data());
                ICONINFO made{TRUE, 0, 0, mask, colour};
                marked = CreateIconIndirect(&made);
                DeleteObject(mask);
                DeleteObject(colour);
            }
        }
        ReleaseDC(nullptr, screen);
    }
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
    DeleteObject(info.hbmMask);
    return marked;
}

}  // namespace

TrayStateIcons::TrayStateIcons(HICON programIcon)
    : program_(programIcon),
      running_(markedIcon(programIcon, 0x1E6FD9, false)),
      trouble_(markedIcon(programIcon, 0xD91E1E, true)) {}

TrayStateIcons::~TrayStateIcons() {
    for (const HICON icon : {running_, trouble_}) {
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
}

HICON TrayStateIcons::iconFor(TrayIconKind kind) const {
    switch (kind) {
        case TrayIconKind::Running:
            return running_ != nullptr ? running_ : program_;
        case TrayIconKind::Trouble:
            return trouble_ != nullptr ? trouble_ : program_;
        case TrayIconKind::Ready:
            break;
    }
    return program_;
}

}  // namespace roomcard::win32
