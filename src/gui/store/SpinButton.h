#pragma once
// The project spinner: an up and a down arrow stacked, beside the project
// name. It holds no value of its own; the main window moves through the
// project list when an arrow is pressed.

#include <QWidget>

class QToolButton;

namespace kestrix::gui {

class TCSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit TCSpinButton(QWidget* parent = nullptr);

    QToolButton* UpButton = nullptr;
    QToolButton* DownButton = nullptr;

signals:
    void UpClick();
    void DownClick();
};

}  // namespace kestrix::gui
