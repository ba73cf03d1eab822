// The menus of the main window.
#include "app/MainCore.h"
#include "app/TindleMenu.h"
#include "app/gui/ControlHints.h"
#include "app/gui/DevicePanelView.h"
#include "app/gui/GuiHost.h"
#include "app/gui/MainWindow.h"
#include "app/gui/OptionPages.h"
#include "app/gui/ProfileControls.h"
#include "base/Version.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <QUrlQuery>

namespace kestrova {

void MainWindow::buildMenus()
{
    // The access keys are unique within each menu; Alt+F, Alt+V, Alt+N and Alt+H open the
    // menus.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // `ScanDVDs1`
    file->addAction(QStringLiteral("Scan &DVD(s)"), this, [this] { m_core.drives.bscanClick(); })
        ->setObjectName(QStringLiteral("ScanDVDs1"));
    file->addAction(QStringLiteral("Add f&ile(s)"), QKeySequence::Open, this,
                    &MainWindow::addFilesClick)
        ->setIcon(ThemeIcon(QStringLiteral("document-open")));
    file->addAction(QStringLiteral("Add folde&r"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
                    this, &MainWindow::addFolderClick)
        ->setIcon(ThemeIcon(QStringLiteral("folder-open")));
    m_goAction = file->addAction(QStringLiteral("&Go"), this, [this] { m_core.run.goClick(); });
    m_goAction->setIcon(ThemeIcon(QStringLiteral("media-playback-start")));
    m_goAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    file->addSeparator();
    file->addAction(QStringLiteral("&Save state"), this,
                    [this] { m_core.queueControls.saveState(); });
    file->addAction(QStringLiteral("&Load state"), this,
                    [this] { m_core.queueControls.loadSavedState(); });
    file->addAction(QStringLiteral("&Manual Destination Entry"), this,
                    [this] { m_devicePanel->manualDestination(); });
    file->addSeparator();
    // The same orderly shutdown as the window's close button.
    // Desktops without a key of their own for quitting get Ctrl+Q.
    const QKeySequence quit = QKeySequence(QKeySequence::Quit).isEmpty()
                                  ? QKeySequence(Qt::CTRL | Qt::Key_Q)
                                  : QKeySequence(QKeySequence::Quit);
    file->addAction(QStringLiteral("E&xit"), quit, this,
                    [this] {
                        if (confirmStopForClose()) m_core.lifecycle.exitClick();
                    })
        ->setIcon(ThemeIcon(QStringLiteral("application-exit")));

    // Edit > "Profile": the saved profiles' commands. Every letter of "Edit" is a key of the
    // device page, so the title has none of its own.
    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    QMenu* profile = edit->addMenu(QStringLiteral("&Profile"));
    ProfileControls* profiles = m_devicePanel->profileControls();
    profile->addAction(QStringLiteral("&Reload selected profile"), profiles,
                       &ProfileControls::resetProfile);
    profile->addAction(QStringLiteral("&Save settings as profile"), profiles,
                       &ProfileControls::saveProfile);
    profile->addAction(QStringLiteral("Re&name selected profile"), profiles,
                       &ProfileControls::renameProfile);
    profile->addAction(QStringLiteral("&Delete selected profile"), profiles,
                       &ProfileControls::deleteProfile);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    const std::pair<const char*, View> views[] = {
        {"&Add to Queue", View::AddVideos},   {"Selection &Queue", View::Queue},
        {"&Device settings", View::Device},   {"&Selection settings", View::Selection},
        {"&Conversion Status", View::Status},
    };
    for (const auto& [caption, target] : views)
        view->addAction(QLatin1String(caption), this, [this, target] { showView(target); });
    view->addSeparator();
    buildSchemeMenu(view->addMenu(QStringLiteral("Colour sc&heme")));

    buildTindleMenu();

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("View &LOG"), this, [this] { showWindow(m_logWindow); })
        ->setIcon(ThemeIcon(QStringLiteral("text-x-generic")));
    // The local pages beside the program: an item shows only while its page is there.
    QList<std::pair<QAction*, QString>> localPages;
    for (const char* item : {"&TCPMP info", "&WMV info"}) {
        const QString page = QLatin1String(item).startsWith(QLatin1String("&TCPMP"))
                                 ? QStringLiteral("tcpmp.html")
                                 : QStringLiteral("wme.html");
        QAction* action = help->addAction(QLatin1String(item), this, [this, page] {
            m_host.openUrl(QUrl::fromLocalFile(m_core.folders.programFolder + page));
        });
        localPages.append({action, page});
    }
    const auto showLocalPages = [this, localPages] {
        for (const auto& [action, page] : localPages)
            action->setVisible(QFileInfo(m_core.folders.programFolder + page).isFile());
    };
    showLocalPages();
    connect(help, &QMenu::aboutToShow, this, showLocalPages);
    help->addAction(QStringLiteral("User &Guide"), this,
                    [this] { openWebPage(QStringLiteral("/devices/")); });
    help->addAction(QStringLiteral("Visit the &FAQ"), this,
                    [this] { openWebPage(QStringLiteral("/faq/")); });
    help->addAction(QStringLiteral("Visit &Kestrova website"), this, [this] { openWebPage({}); });
    help->addAction(QStringLiteral("&Email us"), this, [this] { emailUs(); });
    help->addAction(QStringLiteral("&Update"), &m_core.updates, &UpdateCheck::checkOfficialRelease)
        ->setObjectName(QStringLiteral("Update1"));
    help->addSeparator();
    // The option pages, also while "Power User" hides the "Global settings" button.
    buildSettingsMenu(help->addMenu(QStringLiteral("&Settings")));
    help->addAction(QStringLiteral("&Reset Kestrova"), this,
                    [this] { m_core.lifecycle.resetToDefaults(); });
    help->addAction(QStringLiteral("&About"), this, [this] { showWindow(m_aboutBox); })
        ->setIcon(ThemeIcon(QStringLiteral("help-about")));
}

// Five options at hand, each item's mark mirroring its option, and the help page.
void MainWindow::buildTindleMenu()
{
    // The letters of "Tindle" are all taken on the queue page; "n" is shared with "Move
    // selection down" and the device panel's "Info", which show only some of the time.
    QMenu* menu = menuBar()->addMenu(QStringLiteral("Ti&ndle"));
    menu->setObjectName(QStringLiteral("tindle"));
    auto* tindle = new TindleMenu(m_core.options, menu);
    connect(tindle, &TindleMenu::sizeEstimatesDue, &m_core.sizeEstimate, &SizeEstimate::refresh);
    const char* const keyed[] = {
        "&Time Saver (speed up movie playback)",
        "&Full Screen (remove borders)",
        "&Volume Maximizer (boost volume level)",
        "&Enhance (reduce video noise/spots/specks)",
        "&Dynamic Range Control (adjust volume for speech)",
    };
    for (int item = 0; item < TindleMenu::items().size(); ++item) {
        QAction* action = menu->addAction(QLatin1String(keyed[item]));
        action->setCheckable(true);
        action->setChecked(tindle->checked(item));
        connect(action, &QAction::triggered, tindle,
                [tindle, item](bool on) { tindle->click(item, on); });
        const QString option = QLatin1String(TindleMenu::items().at(item).option);
        connect(&m_core.options, &Options::changed, action,
                [action, tindle, item, option](const QString& name) {
                    if (name == option) action->setChecked(tindle->checked(item));
                });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Tindle &Help"), this,
                    [this] { openWebPage(TindleMenu::helpPath()); });
}

void MainWindow::buildSettingsMenu(QMenu* menu)
{
    QStringList titles;
    for (const OptionPageDef& page : OptionPageDefinitions())
        titles << QLatin1String(page.title);
    titles << QStringLiteral("Device list");
    QStringList keys;
    for (const QString& title : titles) {
        // The first letter not taken yet is the item's access key.
        QString caption = title;
        for (int i = 0; i < title.size(); ++i) {
            const QString key = title.mid(i, 1).toLower();
            if (!title.at(i).isLetter() || keys.contains(key)) continue;
            keys << key;
            caption.insert(i, QLatin1Char('&'));
            break;
        }
        QAction* action = menu->addAction(caption, this, [this, title] { showOptionPage(title); });
        if (title == CustomOptionPageTitle()) {
            action->setVisible(m_core.views.customPageShown());
            connect(&m_core.views, &ViewState::customPageShownChanged, action,
                    &QAction::setVisible);
        }
    }
}

// The skin schemes: the desktop's own colours (scheme 0, light or dark as the desktop is), a
// light blue one and a dark one; the mark follows the scheme in use.
void MainWindow::buildSchemeMenu(QMenu* menu)
{
    auto* group = new QActionGroup(menu);
    const char* const captions[] = {"&Desktop", "&Light blue", "Dar&k"};
    for (int scheme = 0; scheme < 3; ++scheme) {
        QAction* action = menu->addAction(QLatin1String(captions[scheme]), this,
                                          [this, scheme] { m_core.lifecycle.setTheme(scheme); });
        action->setCheckable(true);
        action->setChecked(m_core.lifecycle.theme() == scheme);
        action->setData(scheme);
        group->addAction(action);
    }
    connect(&m_core.lifecycle, &Lifecycle::themeChanged, menu, [group](int scheme) {
        for (QAction* action : group->actions())
            action->setChecked(action->data().toInt() == scheme);
    });
}

void MainWindow::openWebPage(const QString& path)
{
    m_host.openUrl(QUrl(m_host.webSite() + path));
}

void MainWindow::emailUs()
{
    QUrl mail(QStringLiteral("mailto:") + SupportAddress);
    QUrlQuery query;
    // The brand and model come from the device panel once it exists.
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral(" Support Request: ") +
                                                      windowTitle() + QStringLiteral(" (  )"));
    query.addQueryItem(
        QStringLiteral("body"),
        QStringLiteral("Please look for an answer on ") + m_host.webSite() +
            QStringLiteral(" first.\n"
                           "If you can not find what you are looking for, please provide us with "
                           "as much information as possible, the more info you provide, the better "
                           "we can assist you."));
    mail.setQuery(query);
    m_host.openUrl(mail);
}

} // namespace kestrova
