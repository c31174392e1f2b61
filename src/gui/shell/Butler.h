#pragma once
// Butler: the window through which every message, hint, warning and yes/no
// question of the program is shown, as a small HTML page.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>

class QPushButton;
class QTextBrowser;

namespace kestrix::gui {

// The opening of Butler's message frame, up to and including the "<b><br><br>"
// before the title.
inline constexpr const char* kButlerFrameOpen =
    "<p align=\"center\"><font face=\"Arial\" size=\"10\" color=\"#000080\"><b><br><br>";

// A framed message: the frame's opening, the title, "</b></p><p>" and the body.
QString ButlerFrame(const QString& title, const QString& body);

// The HTML as the text browser should get it: font sizes beyond the seven
// HTML sizes are taken as point sizes, as the messages mean them.
QString ButlerRenderHtml(const QString& html);

class TFormButler : public QDialog {
    Q_OBJECT
public:
    explicit TFormButler(QWidget* mainWindow = nullptr);
    ~TFormButler() override;

    // Mode 0: a notice, shown without waiting; answers 1.
    // Mode 1: a question, shown modally; answers 1 for "OK", 2 otherwise.
    // Any other mode shows nothing and answers 2.
    int ShowButler(const QString& html, int mode);

    // The window the placement is measured from.
    void SetMainWindow(QWidget* mainWindow);
    // Whenever `window` becomes the active window, Butler closes.
    void CloseOnActivationOf(QWidget* window);
    // Left 500 px right of the main window (kept on the screen, never left of
    // 1), top 200 px above it (never above 1).
    void PlaceBesideMainWindow();

    // The text last given to ShowButler, whatever its mode.
    const QString& LastHtml() const { return lastHtml_; }
    int ShownCount() const { return shownCount_; }

    // Tests: questions are answered without a person. 1 presses "OK", 2
    // presses "NO", 0 closes the window through its frame; nullopt (the
    // default) waits for the user.
    static void SetAutoAnswer(std::optional<int> answer);

    QTextBrowser* HTMLStaticText1 = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* NoButton = nullptr;
    bool ButlerAnswer = false;

signals:
    // The anchor "forgot" was clicked: the forgotten-password request.
    void ForgotRequested();
    // Emitted by ShowButler for modes 0 and 1 before the window shows.
    void Shown(const QString& html, int mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetText(const QString& html);

    QPointer<QWidget> mainWindow_;
    QString lastHtml_;
    int shownCount_ = 0;
};

// The Butler window of this run (made at start-up), or nullptr.
TFormButler* ButlerWindow();
// ShowButler on the Butler window; 2 when there is none.
int ShowButler(const QString& html, int mode);

}  // namespace kestrix::gui
