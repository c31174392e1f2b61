#pragma once
// The application's error box: file and conversion errors that end an
// operation are shown here. Tests replace the box by a handler so that no
// modal window waits for a person.

#include <QString>

#include <functional>

namespace kestrix::gui {

using ErrorBoxHandler = std::function<void(const QString&)>;

void ShowErrorBox(const QString& text);
// An empty handler restores the message box.
void SetErrorBoxHandler(ErrorBoxHandler handler);

}  // namespace kestrix::gui
