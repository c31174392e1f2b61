/*
 * Sends error texts to a replaceable handler kept in a function-local static, or to a critical
 * QMessageBox when no handler is set.
 */
#include "gui/shell/ErrorBox.h"

#include <QMessageBox>

namespace kestrix::gui {

namespace {
// Created on first use, so a handler can be set before any other code in this file runs.
ErrorBoxHandler& Handler() {
    static ErrorBoxHandler handler;
    return handler;
}
}  // namespace

void ShowErrorBox(const QString& text) {
    if (Handler()) {
        Handler()(text);
        return;
    }
    QMessageBox::critical(nullptr, QStringLiteral("Kestrix"), text);
}

void SetErrorBoxHandler(ErrorBoxHandler handler) {
    Handler() = std::move(handler);
}

}  // namespace kestrix::gui
