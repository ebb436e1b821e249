#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>
#include <string>

namespace roomcard {

/// The application's title: the program file's name without its extension.
QString applicationTitle(const QString& programPath);

/// The box that shows an error of a handler: the message (Big5) with a full stop added when it
/// does not end with one, an error icon and OK, captioned with the application's name.
std::unique_ptr<QMessageBox> makeErrorMessageBox(const std::string& message, QWidget* parent);

/// Shows the error box modally; the program goes on when it is closed.
void showErrorMessageBox(const std::string& message, QWidget* parent);

}  // namespace roomcard
