/*
 * Shows every program message as a small HTML page in one fixed-size white dialog, either as a
 * notice that returns at once (mode 0) or as a modal OK/NO question (mode 1). The first
 * TFormButler built registers itself in a file-level pointer, so the free ShowButler and
 * ButlerWindow reach it from anywhere, and its destructor clears that pointer again. Every text
 * passes through ButlerRenderHtml before the QTextBrowser gets it, and the dialog is placed next
 * to the main window each time it shows. A notice closes itself when a watched window becomes
 * active. A shared auto-answer lets tests settle a question through a queued button click instead
 * of waiting for a person.
 */
#include "gui/shell/Butler.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace kestrix::gui {

namespace {

// Holds only the first dialog constructed: later instances leave it alone, and it returns to
// nullptr when that dialog is destroyed.
TFormButler* g_butler = nullptr;
// Shared by every instance and set only through the static SetAutoAnswer; it is read each time a
// question starts.
std::optional<int> g_autoAnswer;

}  // namespace

// Example: title "Hi" and body "x" give kButlerFrameOpen, then "Hi", then "</b></p><p>", then "x".
QString ButlerFrame(const QString& title, const QString& body) {
    return QString::fromLatin1(kButlerFrameOpen) + title + QStringLiteral("</b></p><p>") + body;
}

// Copies the text between font tags unchanged and rewrites only the size attribute inside each
// tag. Example: <font face="Arial" size="10"> becomes <font face="Arial" style="font-size:10pt">,
// while size="5" stays an HTML size. Text with no font tags comes back as it was.
QString ButlerRenderHtml(const QString& html) {
    // Built once and reused by every call; \b keeps names such as "fontx" from matching, and [^>]*
    // ends the tag at its first '>'.
    static const QRegularExpression fontTag(QStringLiteral("<font\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The quotes are optional and one to three digits are taken, so size=10 and size="10" both
    // match.
    static const QRegularExpression sizeAttr(QStringLiteral("\\bsize\\s*=\\s*\"?(\\d{1,3})\"?"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(html.size());
    // Marks the end of the last tag handled; the text between it and the next tag is copied
    // verbatim.
    qsizetype last = 0;
    auto it = fontTag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch tag = it.next();
        out += QStringView(html).mid(last, tag.capturedStart() - last);
        QString text = tag.captured();
        const QRegularExpressionMatch size = sizeAttr.match(text);
        // Sizes 1 to 7 are real HTML font sizes and pass through; only larger numbers are read as
        // points.
        if (size.hasMatch() && size.captured(1).toInt() > 7) {
            // The offsets come from matching on the tag's own text, so the replacement is made in
            // that copy and never in html.
            text.replace(size.capturedStart(), size.capturedLength(),
                         QStringLiteral("style=\"font-size:%1pt\"").arg(size.captured(1)));
        }
        out += text;
        last = tag.capturedEnd();
    }
    // Appends whatever follows the last tag, or the whole input when there were no tags.
    out += QStringView(html).mid(last);
    return out;
}

// QDialog gets no parent, so the dialog is a top-level window of its own; the main window is only
// used for placement and as the transient parent.
TFormButler::TFormButler(QWidget* mainWindow) : QDialog(nullptr), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("FormButler"));
    setWindowTitle(QStringLiteral("Butler"));
    // CustomizeWindowHint drops the default title-bar buttons, so only the title, the system menu
    // and the close button remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Closing the main window ends the program even while a notice is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(448, 231);
    // Without autoFillBackground the palette's white Window colour would not be painted behind the
    // dialog.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    HTMLStaticText1 = new QTextBrowser(this);
    HTMLStaticText1->setObjectName(QStringLiteral("HTMLStaticText1"));
    // Clicking a link never navigates the browser; the anchorClicked handler below decides what a
    // click does.
    HTMLStaticText1->setOpenLinks(false);
    HTMLStaticText1->setFrameShape(QFrame::NoFrame);
    HTMLStaticText1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HTMLStaticText1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(HTMLStaticText1, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Only an anchor whose address is exactly "forgot" does anything; every other link is
        // ignored.
        if (url.toString() == QLatin1String("forgot")) {
            emit ForgotRequested();
        }
    });

    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    NoButton = new QPushButton(QStringLiteral("NO"), this);
    NoButton->setObjectName(QStringLiteral("NoButton"));
    NoButton->setVisible(false);
    connect(OkButton, &QPushButton::clicked, this, [this] {
        // The answer is set before done() ends exec(), so ShowButler reads the button that was
        // pressed.
        ButlerAnswer = true;
        done(QDialog::Accepted);
    });
    connect(NoButton, &QPushButton::clicked, this, [this] {
        ButlerAnswer = false;
        done(QDialog::Rejected);
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(NoButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(HTMLStaticText1, 1);
    layout->addLayout(buttons);

    // A second dialog leaves the registered one in place.
    if (g_butler == nullptr) {
        g_butler = this;
    }
}

TFormButler::~TFormButler() {
    if (g_butler == this) {
        g_butler = nullptr;
    }
}

void TFormButler::SetMainWindow(QWidget* mainWindow) {
    mainWindow_ = mainWindow;
}

// Activation events of that window now pass through eventFilter below.
void TFormButler::CloseOnActivationOf(QWidget* window) {
    if (window != nullptr) {
        window->installEventFilter(this);
    }
}

bool TFormButler::eventFilter(QObject* watched, QEvent* event) {
    // Only a visible notice, which is never modal, is closed; a question shown by exec() stays
    // open while another window is activated.
    if (event->type() == QEvent::WindowActivate && watched != this && isVisible() && !isModal()) {
        close();
    }
    return QDialog::eventFilter(watched, event);
}

void TFormButler::SetText(const QString& html) {
    // Keeps the raw text for LastHtml, not the rewritten HTML.
    lastHtml_ = html;
    HTMLStaticText1->setHtml(ButlerRenderHtml(html));
    // Scrolls back to the top so a new message does not open at the scroll position of a long
    // previous one.
    HTMLStaticText1->verticalScrollBar()->setValue(0);
}

// Example: main window at (300, 150) on a screen 1920 wide with a dialog 460 wide gives left =
// min(800, 1460) = 800 and top = max(-50, 1) = 1.
void TFormButler::PlaceBesideMainWindow() {
    if (mainWindow_ == nullptr) {
        return;
    }
    const QPoint main = mainWindow_->pos();
    QScreen* screen =
        mainWindow_->screen() ? mainWindow_->screen() : QGuiApplication::primaryScreen();
    // When no screen can be found, a width of 1024 is assumed.
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    // Uses the frame width, which includes the window decorations, and falls back to the widget
    // width while the frame width is 0.
    const int width = frameGeometry().width() > 0 ? frameGeometry().width() : this->width();
    int left = std::min(main.x() + 500, screenWidth - width);
    left = std::max(left, 1);
    const int top = std::max(main.y() - 200, 1);
    move(left, top);
}

void TFormButler::showEvent(QShowEvent* event) {
    // Resets the answer and the placement on every show, including a show started by exec().
    ButlerAnswer = false;
    PlaceBesideMainWindow();
    if (mainWindow_ != nullptr && windowHandle() != nullptr && mainWindow_->windowHandle()) {
        // Ties the dialog's native window to the main window's, which must already have a native
        // window.
        windowHandle()->setTransientParent(mainWindow_->windowHandle());
    }
    QDialog::showEvent(event);
}

int TFormButler::ShowButler(const QString& html, int mode) {
    // An unknown mode still records the text for LastHtml, but nothing is counted, emitted or
    // shown.
    if (mode != 0 && mode != 1) {
        lastHtml_ = html;
        return 2;
    }
    SetText(html);
    // Counts only the notices and questions that are actually shown.
    ++shownCount_;
    emit Shown(html, mode);
    if (mode == 0) {
        NoButton->setVisible(false);
        setModal(false);
        ButlerAnswer = false;
        PlaceBesideMainWindow();
        show();
        raise();
        activateWindow();
        // A notice never waits for the user, so it always answers 1.
        return 1;
    }
    // A notice on show is closed first, so that the question can be modal.
    if (isVisible()) {
        hide();
    }
    // The NO button is shown only for the length of a question and hidden again afterwards.
    NoButton->setVisible(true);
    ButlerAnswer = false;
    if (g_autoAnswer) {
        const int answer = *g_autoAnswer;
        // The timer is queued, so the click fires inside exec()'s event loop once the dialog is
        // up. Answer 1 presses OK and 2 presses NO; any other value closes the dialog, which gives
        // the answer 2.
        QTimer::singleShot(0, this, [this, answer] {
            if (answer == 1) {
                OkButton->click();
            } else if (answer == 2) {
                NoButton->click();
            } else {
                close();
            }
        });
    }
    // exec() shows the dialog modally and blocks in its own event loop until done() or close().
    exec();
    // Resetting modality lets the next notice be closed by eventFilter.
    setModal(false);
    NoButton->setVisible(false);
    // Only OK gives 1; NO, Escape and the close button all leave ButlerAnswer false and give 2.
    return ButlerAnswer ? 1 : 2;
}

void TFormButler::SetAutoAnswer(std::optional<int> answer) {
    g_autoAnswer = answer;
}

TFormButler* ButlerWindow() {
    return g_butler;
}

int ShowButler(const QString& html, int mode) {
    // Without a registered dialog nothing is shown and the answer is 2, the same as a refused
    // question.
    return g_butler != nullptr ? g_butler->ShowButler(html, mode) : 2;
}

}  // namespace kestrix::gui
