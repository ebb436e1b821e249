#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

// Widget tests need one QApplication for the whole run. Listing the tests (which CMake does at
// build time) needs no display, so the application is created only to run them.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app;
    if (!::testing::GTEST_FLAG(list_tests)) {
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setApplicationName(QStringLiteral("roomcard-bridge"));
    }
    return RUN_ALL_TESTS();
}
