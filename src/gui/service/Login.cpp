#include "gui/service/Login.h"

#include "core/service/Reply.h"
#include "gui/service/Settings.h"
#include "gui/shell/Butler.h"
#include "gui/shell/Main.h"
#include "net/HttpClient.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>

namespace kestrix::gui {

QString ServiceUrl(const QString& host, const QString& path, const QueryItems& query) {
    QString url = QStringLiteral("http://") + host + path;
    QChar separator = QLatin1Char('?');
    for (const auto& [key, value] : query) {
        url += separator + key + QLatin1Char('=') +
               QString::fromLatin1(QUrl::toPercentEncoding(value));
        separator = QLatin1Char('&');
    }
    return url;
}

TFormLogin::TFormLogin(TForm1* mainWindow)
    : QDialog(mainWindow, Qt::Window | Qt::FramelessWindowHint), main_(mainWindow) {
    setObjectName(QStringLiteral("FormLogin"));
    setWindowTitle(QStringLiteral("Zorvane"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(147, 159);
    // The fields; the window's buttons and their routines join them later.
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    auto* layout = new QFormLayout(this);
    layout->setRowWrapPolicy(QFormLayout::WrapAllRows);
    layout->addRow(QStringLiteral("Username/Email"), Edit1);
    layout->addRow(QStringLiteral("Password"), Edit2);
}

bool TFormLogin::FetchServiceReply(const QString& url, const QString& failureMessage,
                                   const QString& caption) {
    if (fetching_ || main_ == nullptr) {
        return false;
    }
    fetching_ = true;
    lastAttempts_ = 0;
    TForm1* m = main_;

    // 1. The gauge and the status line.
    m->CGauge2->setRange(0, 20);
    m->CGauge2->setValue(0);
    m->CGauge2->setToolTip(caption);
    m->CGauge2->show();
    m->Label4->setText(caption);
    m->Label4->show();
    m->Timer1->start(100);
    // 2. No input to the main window while the request runs.
    m->setEnabled(false);

    // 3. The document handlers: a fresh receive buffer per document.
    bool receiving = false;
    QByteArray received;
    auto docBegin = [&] {
        m->ClearReplyLines();
        received.clear();
        receiving = true;
    };
    auto docData = [&](const QByteArray& chunk) {
        if (receiving) {
            received.append(chunk);
        }
    };
    auto docEnd = [&] {
        if (receiving) {
            m->SetReplyLines(kestrix::SplitReply(
                std::string_view(received.constData(), static_cast<std::size_t>(received.size()))));
            received.clear();
            receiving = false;
        }
    };

    // 4. The proxy comes from the live proxy settings inside the net layer.
    // 5./6. The GET, six attempts at most, each with its own time limit so
    // that a service that never answers ends in the failure message.
    const std::string address = url.toUtf8().toStdString();
    const int timeoutMs = Settings::FetchTimeoutMs();
    bool ok = false;
    while (lastAttempts_ < kAttempts && !ok) {
        ++lastAttempts_;
        const net::SyncResult result = net::SyncGet(address, timeoutMs, docBegin, docData);
        docEnd();
        ok = result.Ok;
    }

    if (!ok) {
        // 7. A partly received body still reaches the list.
        docEnd();
        m->Timer1->stop();
        m->CGauge2->hide();
        m->Label4->hide();
        m->ShowButler(failureMessage, 0);
        m->setEnabled(true);
    } else {
        // 8.
        m->setEnabled(true);
        m->Timer1->stop();
        m->CGauge2->hide();
        m->Label4->hide();
    }
    fetching_ = false;
    return ok;
}

}  // namespace kestrix::gui
