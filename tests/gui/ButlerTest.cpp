// Butler: notices, questions, placement, closing on activation, hints, the
// "forgot" anchor, and the Butler figures of the two submission views.

#include "GuiTestSupport.h"

#include "gui/service/Network.h"
#include "gui/shell/Butler.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTimer>

#include <map>
#include <optional>

using namespace kestrix;
using namespace kestrix::test;
using gui::TFormButler;

// Exercises TFormButler, the notice and question window, together with the main window's Butler
// hints and figures. Registering std::optional<int> as a metatype lets it serve as a data column.
// An empty value means no automatic press; a number is passed to SetAutoAnswer so that ShowButler
// returns without waiting for the user. init and cleanup reset this so one test's answer cannot
// leak into the next. Lookup turns a map into the name-to-value reader that FillButlerHints takes,
// returning empty text for absent names, and LongText makes content tall enough to scroll. Tests
// that need the main window build it with StartMainWindow inside a ProgramHome.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

std::function<std::string(const std::string&)> Lookup(std::map<std::string, std::string> values) {
    // The map is captured by value, so the reader stays valid after the caller's map is gone.
    return [values](const std::string& name) {
        const auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    };
}

QString LongText(const QString& word) {
    QString text;
    // Eighty paragraphs overflow the text view, giving its scroll bar a nonzero maximum.
    for (int i = 0; i < 80; ++i)
        text += "<p>" + word + " " + QString::number(i) + "</p>";
    return text;
}

}  // namespace

class ButlerTest : public QObject {
    Q_OBJECT
private slots:
    void init() { TFormButler::SetAutoAnswer(std::nullopt); }
    void cleanup() { TFormButler::SetAutoAnswer(std::nullopt); }
    void modesAndAnswers_data();
    void modesAndAnswers();
    void questionClosesANoticeFirst();
    void secondNoticeReplacesFirstAtTheTop();
    void placement_data();
    void placement();
    void closesWhenAWatchedWindowIsActivated();
    void hintsFromTheLoginReply();
    void badHintCountKeepsHintsUsable();
    void forgotAnchorAsksForThePassword();
    void frameAndFontSizes();
    void semiAutoFigure();
    void manualFigure();
};

void ButlerTest::modesAndAnswers_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<std::optional<int>>("press");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("shown");
    // Mode 0 is a notice that returns 1 and stays open. Mode 1 is a question that returns 1 for OK
    // and 2 for NO or for closing it by its frame (press 0). Any other mode returns 2 without
    // showing the window or emitting Shown.
    QTest::newRow("notice") << 0 << std::optional<int>() << 1 << true;
    QTest::newRow("question, OK") << 1 << std::optional<int>(1) << 1 << true;
    QTest::newRow("question, NO") << 1 << std::optional<int>(2) << 2 << true;
    QTest::newRow("question, closed by its frame") << 1 << std::optional<int>(0) << 2 << true;
    QTest::newRow("mode 2") << 2 << std::optional<int>(1) << 2 << false;
    QTest::newRow("mode -1") << -1 << std::optional<int>(1) << 2 << false;
}

void ButlerTest::modesAndAnswers() {
    QFETCH(int, mode);
    QFETCH(std::optional<int>, press);
    QFETCH(int, expected);
    QFETCH(bool, shown);
    TFormButler butler;
    QSignalSpy spy(&butler, &TFormButler::Shown);
    bool noButtonSeen = false;
    if (press) {
        // A zero-delay timer fires inside the question's wait, letting the test see whether the NO
        // button is visible while the question is open.
        QTimer::singleShot(0, &butler, [&] { noButtonSeen = butler.NoButton->isVisible(); });
    }
    TFormButler::SetAutoAnswer(press);
    QCOMPARE(butler.ShowButler("<b>Hello</b>", mode), expected);
    QCOMPARE(spy.size(), shown ? 1 : 0);
    QCOMPARE(butler.LastHtml(), QString("<b>Hello</b>"));
    if (mode == 0) {
        QVERIFY(butler.isVisible());
        QVERIFY(!butler.NoButton->isVisible());
        QVERIFY(butler.OkButton->isVisible());
    } else {
        QVERIFY(!butler.isVisible());
    }
    if (mode == 1) {
        QVERIFY(noButtonSeen);
    }
}

void ButlerTest::questionClosesANoticeFirst() {
    TFormButler butler;
    butler.ShowButler("notice", 0);
    QVERIFY(butler.isVisible());
    TFormButler::SetAutoAnswer(1);
    QCOMPARE(butler.ShowButler("question", 1), 1);
    // The question first closed the open notice, and ButlerAnswer records the OK press; on the
    // next question it starts false again.
    QVERIFY(butler.ButlerAnswer);
    QVERIFY(!butler.isVisible());
    // Shown again, the answer starts false.
    TFormButler::SetAutoAnswer(0);
    QCOMPARE(butler.ShowButler("question", 1), 2);
    QVERIFY(!butler.ButlerAnswer);
}

void ButlerTest::secondNoticeReplacesFirstAtTheTop() {
    TFormButler butler;
    butler.ShowButler(LongText("first"), 0);
    QScrollBar* bar = butler.HTMLStaticText1->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // Scrolled to the bottom, the view must return to the top for the next notice, with its text
    // replaced rather than appended.
    bar->setValue(bar->maximum());
    butler.ShowButler(LongText("second"), 0);
    QCOMPARE(bar->value(), 0);
    QVERIFY(butler.HTMLStaticText1->toPlainText().startsWith("second 0"));
    QVERIFY(!butler.HTMLStaticText1->toPlainText().contains("first"));
    // ShownCount counts each ShowButler call that displayed the window.
    QCOMPARE(butler.ShownCount(), 2);
}

void ButlerTest::placement_data() {
    QTest::addColumn<QPoint>("main");
    QTest::addColumn<QPoint>("expected");
    // x of -1 stands for "screen width minus Butler's outer width".
    const int w = QGuiApplication::primaryScreen()->geometry().width();
    // With a 694x475 main window at (x,y), Butler goes 500 to the right and 200 above, so
    // (-380,400) gives (120,200). The left and top are clamped to at least 1, so (-400,120) gives
    // top 1 and (-700,500) gives left 1, and the right edge stays on screen.
    QTest::newRow("500 right, 200 above") << QPoint(-380, 400) << QPoint(120, 200);
    QTest::newRow("near the right edge: pushed left") << QPoint(w - 100, 300) << QPoint(-1, 100);
    QTest::newRow("near the top: top is 1") << QPoint(-400, 120) << QPoint(100, 1);
    QTest::newRow("far left: left is 1") << QPoint(-700, 500) << QPoint(1, 300);
}

void ButlerTest::placement() {
    QFETCH(QPoint, main);
    QFETCH(QPoint, expected);
    QWidget mainWindow;
    mainWindow.resize(694, 475);
    mainWindow.move(main);
    mainWindow.show();
    TFormButler butler(&mainWindow);
    butler.ShowButler("where am I?", 0);
    if (expected.x() == -1) {
        // The expected x depends on Butler's outer frame width, which is only known once it is
        // shown.
        expected.setX(QGuiApplication::primaryScreen()->geometry().width() -
                      butler.frameGeometry().width());
        QVERIFY(butler.frameGeometry().right() <
                QGuiApplication::primaryScreen()->geometry().width());
    }
    QCOMPARE(butler.pos(), expected);
}

void ButlerTest::closesWhenAWatchedWindowIsActivated() {
    ProgramHome home;
    auto form = StartMainWindow();
    gui::TFormButler* butler = form->FormButler;
    // The main window's Butler is the one that gui::ButlerWindow returns.
    QCOMPARE(gui::ButlerWindow(), butler);

    form->ShowButler("a notice", 0);
    QVERIFY(butler->isVisible());
    // Activating the main window, which is a watched window, hides Butler; QTRY waits for the
    // activation event to arrive.
    form->activateWindow();
    QTRY_VERIFY(!butler->isVisible());

    form->ShowButler("a notice", 0);
    QVERIFY(butler->isVisible());
    // Opening the network window through the proxy tool also closes Butler, since that window is
    // watched as well.
    form->ProxyToolClick();
    QTRY_VERIFY(!butler->isVisible());
    QVERIFY(form->FormNetwork->isVisible());

    // A window nobody registered does not close it.
    form->ShowButler("a notice", 0);
    QWidget other;
    other.show();
    other.activateWindow();
    // A short wait gives any activation time to arrive before checking that Butler is still shown.
    QTest::qWait(50);
    QVERIFY(butler->isVisible());
}

void ButlerTest::hintsFromTheLoginReply() {
    ProgramHome home;
    auto form = StartMainWindow();
    // Before any login every hint is empty.
    TFormButler::SetAutoAnswer(1);
    // With no hints loaded, index 14 gives empty text, but a question still returns the automatic
    // answer.
    QCOMPARE(form->ShowButlerHint(14, 1), 1);
    QCOMPARE(form->FormButler->LastHtml(), QString());

    QVERIFY(form->FillButlerHints(Lookup({{"nbbutler", "3"},
                                          {"Idx1", "14"},
                                          {"Message1", "Delete it?"},
                                          {"Idx2", "16"},
                                          {"Message2", "old"},
                                          {"Idx3", "16"},
                                          {"Message3", "All fine."}})));
    // The table now holds 17 entries, for indexes 0 to 16. A repeated index keeps the later
    // message, so 16 reads "All fine.", and indexes outside the table (17, -1) give empty text.
    QCOMPARE(form->ButlerHints.size(), std::size_t(17));
    TFormButler::SetAutoAnswer(2);
    QCOMPARE(form->ShowButlerHint(14, 1), 2);
    QCOMPARE(form->FormButler->LastHtml(), QString("Delete it?"));
    QCOMPARE(form->ShowButlerHint(16, 0), 1);
    QCOMPARE(form->FormButler->LastHtml(), QString("All fine."));
    form->ShowButlerHint(17, 0);
    QCOMPARE(form->FormButler->LastHtml(), QString());
    form->ShowButlerHint(-1, 0);
    QCOMPARE(form->FormButler->LastHtml(), QString());

    // "nbbutler" 0 empties every hint; the table never shrinks.
    QVERIFY(form->FillButlerHints(Lookup({{"nbbutler", "0"}})));
    // A count of 0 empties the messages but keeps the table at 17 entries.
    QCOMPARE(form->ButlerHints.size(), std::size_t(17));
    form->ShowButlerHint(16, 0);
    QCOMPARE(form->FormButler->LastHtml(), QString());
}

void ButlerTest::badHintCountKeepsHintsUsable() {
    ProgramHome home;
    ErrorBoxRecorder errors;
    auto form = StartMainWindow();
    // A non-numeric index makes FillButlerHints return false and show one error naming the bad
    // value, while the hint read before it stays usable.
    QVERIFY(!form->FillButlerHints(Lookup({{"nbbutler", "2"},
                                           {"Idx1", "5"},
                                           {"Message1", "Site not found."},
                                           {"Idx2", "five"},
                                           {"Message2", "lost"}})));
    QCOMPARE(errors.texts.size(), 1);
    QVERIFY(errors.texts.first().contains("five"));
    form->ShowButlerHint(5, 0);
    QCOMPARE(form->FormButler->LastHtml(), QString("Site not found."));
    form->ShowButlerHint(23, 0);
    QCOMPARE(form->FormButler->LastHtml(), QString());
}

void ButlerTest::forgotAnchorAsksForThePassword() {
    TFormButler butler;
    QSignalSpy spy(&butler, &TFormButler::ForgotRequested);
    butler.ShowButler(
        "<p>Lost it? <a href=\"other\">elsewhere</a> or <a href=\"forgot\">send "
        "it</a></p>",
        0);
    QTextBrowser* text = butler.HTMLStaticText1;
    auto clickOn = [&](const QString& words) {
        QTextCursor cursor = text->document()->find(words);
        QVERIFY(!cursor.isNull());
        // Moving one character into the found words and 2 pixels to the right puts the click
        // inside the link text rather than on its edge.
        cursor.setPosition(cursor.selectionStart() + 1);
        const QPoint at = text->cursorRect(cursor).center() + QPoint(2, 0);
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, at);
    };
    clickOn("elsewhere");
    // Only the anchor whose href is "forgot" emits ForgotRequested.
    QCOMPARE(spy.size(), 0);
    clickOn("send it");
    QCOMPARE(spy.size(), 1);
}

void ButlerTest::frameAndFontSizes() {
    // ButlerFrame wraps the title in a centred, bold Arial heading and leaves the paragraph after
    // it open for the body.
    QCOMPARE(gui::ButlerFrame("Title", "Body"),
             QString("<p align=\"center\"><font face=\"Arial\" size=\"10\" "
                     "color=\"#000080\"><b><br><br>Title</b></p><p>Body"));
    // Size 10 is outside HTML's seven font sizes, so it is rewritten as a 10pt style that the text
    // view can render.
    QCOMPARE(gui::ButlerRenderHtml("<font face=\"Arial\" size=\"10\" color=\"#000080\">x</font>"),
             QString("<font face=\"Arial\" style=\"font-size:10pt\" color=\"#000080\">x</font>"));
    // The seven HTML sizes, and sizes outside font tags, stay as they are.
    QCOMPARE(gui::ButlerRenderHtml("<font size=3>x</font><p size=\"10\">"),
             QString("<font size=3>x</font><p size=\"10\">"));
}

void ButlerTest::semiAutoFigure() {
    ProgramHome home;
    auto form = StartMainWindow();
    QVERIFY(form->Image2->isHidden());
    // Starting a semi-automatic submission shows the figure with a please-wait bubble.
    form->ButlerSemiAutoStarted();
    QVERIFY(!form->Image2->isHidden() && !form->Butlertext->isHidden());
    QCOMPARE(form->Butlertext->text(), QString("-- Please wait\nPreparing files."));

    form->ButlerSemiAutoEnded();
    QVERIFY(form->Butlertext->text().startsWith("-- I like this\ncozy corner"));
    // After the run ends, the closing words stay on an 8000 ms Timer2; its tick hides only the
    // bubble and stops the timer.
    QVERIFY(form->Timer2->isActive());
    QCOMPARE(form->Timer2->interval(), 8000);
    form->Timer2Timer();
    // The figure stays after the "cozy corner" words; the bubble goes.
    QVERIFY(!form->Image2->isHidden());
    QVERIFY(form->Butlertext->isHidden());
    QVERIFY(!form->Timer2->isActive());

    // Clicking the figure gives a farewell line and restarts Timer2; the next tick hides both the
    // figure and the bubble.
    form->Butlerimage();
    QVERIFY(!form->Butlertext->isHidden());
    QCOMPARE(form->Butlertext->text(),
             QString("-- Ok, I guess\nyou're right. I'll\nmove on. CU.."));
    QVERIFY(form->Timer2->isActive());
    form->Timer2Timer();
    QVERIFY(form->Image2->isHidden() && form->Butlertext->isHidden());

    // "Ask Butler" hides the figure before the hint.
    form->ButlerSemiAutoStarted();
    // Ask Butler hides the figure before showing the hint.
    form->AskButlerManual->click();
    QVERIFY(form->Image2->isHidden() && form->Butlertext->isHidden());
}

void ButlerTest::manualFigure() {
    ProgramHome home;
    auto form = StartMainWindow();
    // Before a login the view does not open and the figure keeps its welcome.
    form->EncartaButton5Click();
    QVERIFY(form->Image3->isHidden());
    QVERIFY(!form->Timer3->isActive());

    // Clearing NeedsLogin lets the links view open as it would after a login.
    form->NeedsLogin = false;
    form->EncartaButton5Click();
    QCOMPARE(form->CurrentView(), QString("links"));
    QVERIFY(form->Image3->isVisible() && form->Butlerlinkstext->isVisible());
    QVERIFY(form->Timer3->isActive());
    // The figure shows for 20 seconds, then a goodbye line for 7 more, after which both hide and
    // the timer stops.
    QCOMPARE(form->Timer3->interval(), 20000);

    form->Timer3Timer();
    QCOMPARE(form->Butlerlinkstext->text(), QString("-- Have to\nrush. Bye!"));
    QCOMPARE(form->Timer3->interval(), 7000);
    QVERIFY(form->Butlerlinkstext->isVisible());

    form->Timer3Timer();
    QVERIFY(form->Image3->isHidden() && form->Butlerlinkstext->isHidden());
    QVERIFY(!form->Timer3->isActive());

    // It does not come back during the run.
    form->EncartaButton5Click();
    QVERIFY(form->Image3->isHidden() && form->Butlerlinkstext->isHidden());
    QVERIFY(!form->Timer3->isActive());
}

KESTRIX_GUI_TEST_MAIN(ButlerTest)
#include "ButlerTest.moc"
