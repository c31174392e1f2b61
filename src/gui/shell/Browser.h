#pragma once
// Opening files and addresses in the desktop's default web browser.

#include <QString>
#include <QUrl>

namespace kestrix::gui {

// Results in the manner of a shell: above 32 the request was accepted;
// kNoBrowser: nothing is set up to open the target; any other number is the
// opener's error (2: the file does not exist).
inline constexpr int kOpened = 42;
inline constexpr int kNoBrowser = 31;
inline constexpr int kFileMissing = 2;

// The address a target stands for: "http://", "https://" and "file://"
// addresses as they are, anything else as a local file path.
QUrl BrowserTarget(const QString& target);

// Asks the default browser to open the target in a new window. Works for
// browsers known to take "--new-window"; for others it answers 0 so that the
// plain open is tried.
int OpenInNewWindow(const QString& target);
// Hands the target to xdg-open (the desktop's open action).
int OpenWithDesktop(const QString& target);

// A new window first, the plain open as the fallback; a failure is shown as
// a Butler notice. Returns when the desktop accepted or refused the request.
void OpenInBrowser(const QString& target);

// The same two steps without any message (the help file).
int OpenQuietly(const QString& target);

}  // namespace kestrix::gui
