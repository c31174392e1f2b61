#pragma once
// The pictures of the main window, drawn at run time so that no image files
// need to travel with the program.

#include <QPixmap>
#include <QString>

namespace kestrix::gui {

// The title strip with the window's caption.
QPixmap TitlePixmap(int width, int height, const QString& caption);
// Butler himself, for the figures of the submission views.
QPixmap ButlerPixmap(int width, int height);
// The face of the title buttons: "close" or "minimise".
QPixmap TitleButtonPixmap(int size, bool close);

}  // namespace kestrix::gui
