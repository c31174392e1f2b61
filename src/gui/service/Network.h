#pragma once
// The proxy window: its fields are the live proxy settings of every request;
// the settings store keeps them between runs.

#include "net/NetSettings.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kestrix::gui {

class TFormNetwork : public QWidget {
    Q_OBJECT
public:
    explicit TFormNetwork(QWidget* mainWindow);

    // Fields from the stored "proxyhost", "proxyport" and "used".
    void LoadFromSettings();
    // The proxy as the fields stand now.
    net::ProxySettings CurrentProxy() const;
    // Shown not modally, 165 px right of and 115 px below the main window's
    // upper left corner.
    void ShowBeside(QWidget* mainWindow);

    QCheckBox* CheckBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;  // proxy server
    QLineEdit* Edit2 = nullptr;  // proxy port
    QPushButton* AskButlerButton = nullptr;
    QPushButton* SetButton = nullptr;
    QPushButton* ExitButton = nullptr;

public slots:
    void CheckBox1Click();
    void SetClick();
    void ExitClick();
    void AskButlerClick();
};

}  // namespace kestrix::gui
