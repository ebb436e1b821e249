// The tray icon draws what the core's tray state gives it: the tooltip decoded from Big5, and
// the icon of each kind, the program's own when ready.
#include <gtest/gtest.h>

#include <QImage>

#include "app/qt/program_icon.h"
#include "app/tray_state/tray_picture.h"
#include "tests/qt/window_fixture.h"

namespace roomcard {
namespace {

using testing::WindowFixture;

QImage imageOf(const QIcon& icon, int size) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

class TrayPictureViewTest : public WindowFixture {
protected:
    TrayIcon& tray() { return window.trayIcon(); }

    static CardDeskStatus answeredWrite(bool present) {
        CardDeskStatus status;
        status.encoder.comPort = 2;
        status.encoder.present = present;
        CardOperationRecord last;
        last.operation = "write";
        last.room = "0312";
        last.outcome = "replied";
        status.lastOperation = last;
        return status;
    }
    static std::tm fourteenOhTwo(std::time_t) {
        std::tm local{};
        local.tm_hour = 14;
        local.tm_min = 2;
        return local;
    }
};

TEST_F(TrayPictureViewTest, TheTooltipReadsBackInTheClerksLanguage) {
    tray().showPicture(trayPicture(answeredWrite(true), ClerkLanguage::chinese, fourteenOhTwo));
    EXPECT_EQ(tray().icon().toolTip(), QStringLiteral(u"COM2 · 14:02 寫卡 0312 成功 · 0 等待中"));
    tray().showPicture(trayPicture(answeredWrite(false), ClerkLanguage::english, fourteenOhTwo));
    EXPECT_EQ(tray().icon().toolTip(), QStringLiteral(u"COM2 no device · 14:02 write 0312 done · 0 waiting"));
}

TEST_F(TrayPictureViewTest, EachKindHasItsIconAndReadyIsTheProgramsOwn) {
    const QIcon own = programIcon();
    std::map<TrayIconKind, QImage> drawn;
    for (const auto kind : {TrayIconKind::Trouble, TrayIconKind::Running, TrayIconKind::Ready}) {
        tray().showPicture(TrayPicture{kind, "COM2"});
        EXPECT_EQ(tray().iconKind(), kind);
        drawn[kind] = imageOf(tray().icon().icon(), 22);
    }
    for (const int size : {16, 22, 24, 32}) {
        EXPECT_EQ(imageOf(tray().icon().icon(), size), imageOf(own, size)) << "ready at " << size;
    }
    EXPECT_NE(drawn[TrayIconKind::Trouble], drawn[TrayIconKind::Ready]);
    EXPECT_NE(drawn[TrayIconKind::Running], drawn[TrayIconKind::Ready]);
    EXPECT_NE(drawn[TrayIconKind::Running], drawn[TrayIconKind::Trouble]);
    // The mark is red where the clerk is needed: in the badge of the lower right corner, above its bar.
    const QColor mark = drawn[TrayIconKind::Trouble].pixelColor(15, 11);
    EXPECT_GT(mark.red(), 150);
    EXPECT_LT(mark.green(), 100);
}

}  // namespace
}  // namespace roomcard
