/*
 * Builds the spinner's two arrow buttons in a margin-free vertical layout and re-emits each
 * button's click as the widget's own UpClick or DownClick signal, so listeners connect to the
 * spinner rather than to its buttons.
 */
#include "gui/store/SpinButton.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace kestrix::gui {

TCSpinButton::TCSpinButton(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto make = [this, layout](const char* name, Qt::ArrowType arrow, const QString& tip) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setArrowType(arrow);
        button->setToolTip(tip);
        button->setAutoRaise(false);
        // NoFocus keeps a click on an arrow from taking keyboard focus from the widget that held
        // it.
        button->setFocusPolicy(Qt::NoFocus);
        // Expanding in both directions, with no margins or spacing, lets the two buttons split the
        // spinner's whole height.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        return button;
    };
    UpButton = make("UpButton", Qt::UpArrow, QStringLiteral("Previous project"));
    DownButton = make("DownButton", Qt::DownArrow, QStringLiteral("Next project"));
    // Each click signal goes straight to a signal, with no slot in between.
    connect(UpButton, &QToolButton::clicked, this, &TCSpinButton::UpClick);
    connect(DownButton, &QToolButton::clicked, this, &TCSpinButton::DownClick);
}

}  // namespace kestrix::gui
