/*
 * Fills a URL record from the service's reply and appends it to the current project.
 * ImportAccountData fetches through the login window's FetchServiceReply, checks the reply's
 * result and passes the main window's ReplyValue to AccountRecord, which maps the reply keys with
 * suffix 1 onto URL table columns.
 */
#include "gui/service/AccountImport.h"

#include "gui/service/Login.h"
#include "gui/shell/Butler.h"
#include "gui/shell/Main.h"

#include <QLineEdit>

#include <utility>

namespace kestrix::gui {

// Each key gets "1" appended. For example, "descr" reads "descr1" and fills the Description column
// through the pointer that Field returns for that name.
kestrix::User AccountRecord(const std::function<std::string(const std::string&)>& replyValue,
                            const std::string& project) {
    // Reply key (before the record number) and URL table column.
    static const std::pair<const char*, const char*> kKeys[] = {
        {"url", "URL"},           {"email", "Email"},       {"title", "Title"},
        {"descr", "Description"}, {"keywords", "Keywords"}, {"category", "Category"},
        {"language", "Language"}, {"type", "Type"},         {"fname", "Fname"},
        {"lname", "Lname"},       {"company", "Company"},   {"phone", "Phone"},
        {"address", "Address"},   {"city", "City"},         {"state", "State"},
        {"zip", "Zip"},           {"country", "Country"},
    };
    kestrix::User record;
    for (const auto& [key, column] : kKeys) {
        *record.Field(column) = replyValue(std::string(key) + "1");
    }
    record.Project = project;
    return record;
}

void ImportAccountData(TForm1& form) {
    // Without a login window there are no credentials to send, so nothing is fetched.
    if (form.FormLogin == nullptr) {
        return;
    }
    const QString url = ServiceUrl(form.ServiceHost(), QStringLiteral("/admin/readdata.php3"),
                                   {{QStringLiteral("email"), form.FormLogin->Edit1->text()},
                                    {QStringLiteral("pass"), form.FormLogin->Edit2->text()}});
    // 1./2.
    if (!form.FormLogin->FetchServiceReply(
            url,
            ButlerFrame(QStringLiteral("Butler has a message!"),
                        QStringLiteral("I could not import your site data: no connection or "
                                       "time out. Please, try again!")),
            QStringLiteral("Importing your data"))) {
        // FetchServiceReply has already shown the failure message, so nothing more is reported
        // here.
        return;
    }
    const std::string result = form.ReplyValue("result");
    // 3.
    if (result.find("internal") != std::string::npos) {
        form.ShowButler(ButlerFrame(QStringLiteral("A message from Butler!"),
                                    QStringLiteral("Sorry, a server error occurred.")),
                        0);
        return;
    }
    // 4.
    if (result.find("OK") == std::string::npos) {
        return;
    }
    // 5./6.
    const kestrix::User record = AccountRecord(
        [&form](const std::string& name) { return form.ReplyValue(name); }, form.Client.Client);
    form.AppendUser(record);
    // The table is written straight after the append, before the list is refreshed, so the new row
    // is kept even if the later steps change the view.
    form.SaveTable(form.Store.UrlTable, form.Store.DataFilePath);
    // 7.
    form.RefreshUrlList();
    // Moves the table back to its first row after the refresh.
    form.Store.UrlTable.GoToRow(1);
}

}  // namespace kestrix::gui
