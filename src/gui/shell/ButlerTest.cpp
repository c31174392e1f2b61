/*
 * Opens a small top-level editor whose button sends the plain text typed into it to the shared
 * Butler window as a mode-0 notice, so Butler reads that text as HTML.
 */
#include "gui/shell/ButlerTest.h"

#include "gui/shell/Butler.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kestrix::gui {

// Qt::Window makes the widget a window of its own even when it has a parent; turning off
// WA_QuitOnClose keeps the program running after it closes.
TButlerTest::TButlerTest(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ButlerTest"));
    setWindowTitle(QStringLiteral("Butler editor"));
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(460, 320);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    ShowButlerButton = new QPushButton(QStringLiteral("Show Butler"), this);
    ShowButlerButton->setObjectName(QStringLiteral("ShowButlerButton"));
    connect(ShowButlerButton, &QPushButton::clicked, this, &TButlerTest::ShowButlerClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addWidget(ShowButlerButton, 0, Qt::AlignRight);
}

// Example: a 1920x1080 screen and a 460x320 editor give the position (730, 380).
void TButlerTest::ShowCentred() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
    raise();
    activateWindow();
}

void TButlerTest::ShowButlerClick() {
    // Goes through the free ShowButler, so nothing happens when no Butler window exists; the
    // answer is not used.
    ShowButler(Memo1->toPlainText(), 0);
}

}  // namespace kestrix::gui
