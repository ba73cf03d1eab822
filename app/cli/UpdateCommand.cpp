/*
 * Runs the update check from the command line, with no window and no questions. It builds its own
 * options, secrets, flags, log and window state, and it loads the saved settings before the check
 * is made. The check is then fetched, and a local event loop waits for its finished signal when it
 * has not already ended. The result is printed as one TAB-separated line, or as a failure on
 * standard error.
 */
#include "app/cli/UpdateCommand.h"

#include "app/cli/SettingsCommand.h"
#include "base/AppLog.h"
#include "base/CoreHost.h"
#include "base/Flags.h"
#include "base/Version.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "settings/Options.h"
#include "settings/Secrets.h"
#include "settings/SettingsFile.h"
#include "settings/UpdateCheck.h"

#include <QEventLoop>
#include <QTextStream>

namespace kestrova::cli {

namespace {

// The check asks nothing from the command line.
class NoDialogs : public CoreHost {
public:
    void inform(const QString&, const QString&) override {}
    // Every question is declined, so the check cannot wait for a user who is not there.
    bool ask(const QString&, const QString&) override { return false; }
};

} // namespace

int checkUpdate(bool beta)
{
    Options options;
    Secrets secrets;
    Flags flags;
    AppLog log(flags);
    WindowState window(log);
    NoDialogs host;
    WorkingFolders folders;
    folders.settingsFolder = WithTrailingSlash(settingsFolder());
    SettingsFile file(options, secrets,
                      [](const QString& line) { QTextStream(stderr) << line << '\n'; });
    // A load problem is only printed line by line to standard error; the check still runs with
    // whatever was read.
    file.load(folders.settingsFolder);

    UpdateCheck check(UpdateCheck::Services{options, secrets, log, window, host, folders});
    UpdateCheck::Result result;
    QEventLoop loop;
    // The connection is made before fetch, so the result is caught even when the check ends right
    // away.
    QObject::connect(&check, &UpdateCheck::finished, &loop,
                     [&](const UpdateCheck::Result& outcome) {
                         result = outcome;
                         loop.quit();
                     });
    check.fetch(beta ? update::Channel::Beta : update::Channel::Official);
    // The loop runs only while the check is busy, because a quit() that came before exec() would
    // not end a loop entered later.
    if (check.busy()) loop.exec();
    if (result.verdict == UpdateCheck::Verdict::Failed) {
        QTextStream(stderr) << "Update check failed: " << result.problem << '\n';
        return 1;
    }
    QTextStream(stdout) << BuildText << '\t' << result.current << '\t' << result.previous << '\t'
                        << result.page.toString(QUrl::FullyEncoded) << '\n';
    // Every verdict other than UpToDate and Failed, such as an offered release, gives 3.
    return result.verdict == UpdateCheck::Verdict::UpToDate ? 0 : 3;
}

} // namespace kestrova::cli
