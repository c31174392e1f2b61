#pragma once
// Program start: the application's names and attributes, the main window and
// the secondary windows, the message loop.

namespace kestrix::gui {

// Before the QApplication is made: attributes the embedded browser needs.
void PrepareApplication();
// After it is made: title "Kestrix", organisation "Zorvane".
void NameApplication();

// Creates the main window and the secondary windows, shows the main window
// and runs the message loop. An error that escapes start-up is shown in the
// error box. The result is the program's exit code.
int RunProgram();

}  // namespace kestrix::gui
