/*
 * Checks the error box and the port dialog through their widgets, without a person at the screen.
 * The error box and most port dialog cases are built and inspected without being shown. The ask()
 * case is modal and blocks, so answerDialog() queues the user's answer first and ask() then runs
 * the event loop that delivers it; that order must be kept.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>

#include "app/qt/error_message_box.h"
#include "app/qt/port_selection_dialog.h"

namespace roomcard {
namespace {

TEST(ErrorMessageBox, ShowsTheMessageWithAFullStopUnderTheApplicationsName) {
    struct Case {
        std::string message;
        QString text;
    };
    // A full stop is added only where the message lacks one, so "Already ends." stays as it is.
    // The last message is not UTF-8, yet its text must match the UTF-8 form.
    const Case cases[] = {
        {"Unable to insert a line", QStringLiteral("Unable to insert a line.")},
        {"Invalid input value.  Use escape key to abandon changes",
         QStringLiteral("Invalid input value.  Use escape key to abandon changes.")},
        {"Already ends.", QStringLiteral("Already ends.")},
        {"\xC5\xAA\xA5\x64", QString::fromUtf8("\xE8\xAE\x80\xE5\x8D\xA1.")},
    };
    for (const auto& c : cases) {
        const auto box = makeErrorMessageBox(c.message, nullptr);
        EXPECT_EQ(box->text(), c.text);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("roomcard-bridge"));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    }
}

TEST(ErrorMessageBox, TheTitleIsTheProgramFileNameWithoutItsExtension) {
    EXPECT_EQ(applicationTitle(QStringLiteral("/usr/local/bin/roomcard-bridge")),
              QStringLiteral("roomcard-bridge"));
    EXPECT_EQ(applicationTitle(QStringLiteral("C:/Hotel/RoomCard.exe")), QStringLiteral("RoomCard"));
    // Only the last extension goes: the dot inside "card.bridge" survives.
    EXPECT_EQ(applicationTitle(QStringLiteral("/opt/card.bridge.exe")), QStringLiteral("card.bridge"));
}

TEST(PortSelectionDialog, OffersTheProbedPortsWithTheFirstPreselected) {
    PortSelectionDialog dialog({3, 7, 12}, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Port"));
    QStringList lines;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        lines << label->text();
    }
    // Comparing the whole list also fails on an extra label or a changed order.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("The configured serial port is not valid."),
                                  QStringLiteral("Please choose another port.")}));
    ASSERT_EQ(dialog.portList()->count(), 3);
    EXPECT_EQ(dialog.portList()->itemText(0), QStringLiteral("COM3"));
    EXPECT_EQ(dialog.portList()->itemText(2), QStringLiteral("COM12"));
    EXPECT_FALSE(dialog.portList()->isEditable());
    EXPECT_TRUE(dialog.okButton()->isDefault());
    EXPECT_EQ(dialog.chosenPort(), 3);
    // Index 2 must give 12, the port listed there, not a number worked out from the index.
    dialog.portList()->setCurrentIndex(2);
    EXPECT_EQ(dialog.chosenPort(), 12);
    // Equal minimum and maximum sizes leave the window no room to grow or shrink.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the dialog is not resizable";
}

TEST(PortSelectionDialog, NoPortsMeansNoChoice) {
    PortSelectionDialog dialog({}, nullptr);
    EXPECT_EQ(dialog.portList()->count(), 0);
    // An empty list has no current entry, which must come out as nullopt rather than as a port
    // number.
    EXPECT_EQ(dialog.chosenPort(), std::nullopt);
}

/// Answers the modal dialog that ask() is about to show, once its event loop runs.
void answerDialog(const std::function<void(PortSelectionDialog&)>& answer) {
    // The lambda copies `answer` because it runs after this function has returned, when the
    // caller's temporary is gone.
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*static_cast<PortSelectionDialog*>(dialog));
    });
}

TEST(PortSelectionDialog, AskReturnsThePortChosenWithOkAndNothingOnCancel) {
    const auto probe = [] { return std::vector<std::uint16_t>{4, 9}; };
    // Return presses the default button, and the first port is preselected, so the answer is 4
    // with nothing else touched.
    answerDialog([](PortSelectionDialog& d) { QTest::keyClick(&d, Qt::Key_Return); });
    EXPECT_EQ(PortSelectionDialog::ask(probe, nullptr), 4);

    answerDialog([](PortSelectionDialog& d) {
        d.portList()->setCurrentIndex(1);
        d.okButton()->click();
    });
    EXPECT_EQ(PortSelectionDialog::ask(probe, nullptr), 9);

    answerDialog([](PortSelectionDialog& d) { d.cancelButton()->click(); });
    EXPECT_EQ(PortSelectionDialog::ask(probe, nullptr), std::nullopt);

    // Escape rejects a QDialog, so it must give the same empty result as the Cancel button.
    answerDialog([](PortSelectionDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_EQ(PortSelectionDialog::ask(probe, nullptr), std::nullopt);
}

}  // namespace
}  // namespace roomcard
