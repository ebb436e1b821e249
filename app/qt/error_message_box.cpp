#include "app/qt/error_message_box.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/big5/big5_text.h"

namespace roomcard {

QString applicationTitle(const QString& programPath) {
    // Only the last suffix is cut: "a.b.exe" gives "a.b".
    return QFileInfo(programPath).completeBaseName();
}

std::unique_ptr<QMessageBox> makeErrorMessageBox(const std::string& message, QWidget* parent) {
    std::string text = message;
    // An empty message becomes a lone full stop. Testing the last byte works in Big5, whose second
    // bytes start at 0x40, above '.'.
    if (text.empty() || text.back() != '.') {
        text.push_back('.');
    }
    return std::make_unique<QMessageBox>(QMessageBox::Critical, QCoreApplication::applicationName(),
                                         QString::fromStdU16String(decodeBig5(text)), QMessageBox::Ok,
                                         parent);
}

void showErrorMessageBox(const std::string& message, QWidget* parent) {
    makeErrorMessageBox(message, parent)->exec();
}

}  // namespace roomcard
