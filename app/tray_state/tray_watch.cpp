/*
 * Remembers the last picture handed out and compares icon and tooltip with the new one, so an
 * unchanged status causes no redraw.
 */
#include "app/tray_state/tray_watch.h"

namespace roomcard {

TrayWatch::TrayWatch(const MonotonicClock& clock, ClerkLanguage language,
                     std::function<std::tm(std::time_t)> localTime)
    : notices_(clock), language_(language), localTime_(std::move(localTime)) {}

std::optional<TrayPicture> TrayWatch::look(const CardDeskStatus& status) {
    TrayPicture picture = trayPicture(status, language_, localTime_);
    // An empty drawn_ equals no picture, so the first look returns one.
    if (drawn_ == picture) {
        return std::nullopt;
    }
    drawn_ = picture;
    return picture;
}

}  // namespace roomcard
