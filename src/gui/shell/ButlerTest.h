#pragma once
// The Butler editor: any typed HTML shown as a Butler notice. Reached only by
// the main window's shortcut Ctrl+B.

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace kestrix::gui {

class TButlerTest : public QWidget {
    Q_OBJECT
public:
    explicit TButlerTest(QWidget* parent = nullptr);

    // Shows the editor, not modally, centred on the screen.
    void ShowCentred();

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* ShowButlerButton = nullptr;

public slots:
    void ShowButlerClick();
};

}  // namespace kestrix::gui
