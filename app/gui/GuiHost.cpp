/*
 * Carries out the core's requests on the desktop: message boxes parented to the main window,
 * secret input, file and folder choosers, opening paths and URLs, placing and showing the main
 * window, colour schemes, and notifications. The window methods do nothing until setMainWindow has
 * given a window, and dialogs opened before then have no parent. Message text passes through
 * displayText first. A notification tries the window's own tray icon, then a tray icon of its own,
 * then the desktop notification service over the session D-Bus.
 */
#include "app/gui/GuiHost.h"

#include "app/ProgramStart.h"
#include "app/gui/MainWindow.h"
#include "base/Version.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

namespace kestrova {

void GuiHost::setMainWindow(MainWindow* window)
{
    m_window = window;
}

QString GuiHost::displayText(QString text)
{
    // Bare carriage returns become line breaks: "a\rb" is shown as "a", newline, "b".
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void GuiHost::inform(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, displayText(text), QMessageBox::Ok, m_window);
    box.exec();
}

bool GuiHost::ask(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, displayText(text),
                    QMessageBox::Yes | QMessageBox::No, m_window);
    return box.exec() == QMessageBox::Yes;
}

bool GuiHost::askPlainText(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, displayText(text),
                    QMessageBox::Yes | QMessageBox::No, m_window);
    // Plain text format stops the box from interpreting markup in the text as rich text.
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

void GuiHost::informPlainText(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, displayText(text), QMessageBox::Ok, m_window);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString GuiHost::webSite() const
{
    // A `m_webSite` callback, when set, takes precedence over the built-in WebSite.
    return m_webSite ? m_webSite() : WebSite;
}

bool GuiHost::warn(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, displayText(text), QMessageBox::Ok, m_window);
    // Escape and the window's close button answer through a button nobody sees, so that only
    // "OK" counts as OK.
    QPushButton* closed = box.addButton(QMessageBox::Close);
    closed->hide();
    box.setEscapeButton(closed);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

bool GuiHost::askChoice(const QString& title, const QString& text, const QString& accept,
                        const QString& reject)
{
    QMessageBox box(QMessageBox::Question, title, displayText(text), QMessageBox::NoButton,
                    m_window);
    QPushButton* yes = box.addButton(accept, QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(reject, QMessageBox::RejectRole);
    // Reject is both the default and the escape button, so Enter, Escape and the close button all
    // answer false; only clicking `accept` gives true.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void GuiHost::centreMainWindow()
{
    if (!m_window) return;
    const QScreen* screen =
        m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Centres the window's current size in the screen's available area, which excludes panels such
    // as a taskbar.
    m_window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_window->size(),
                                              screen->availableGeometry()));
}

void GuiHost::applySkin(int scheme)
{
    // Three colour schemes: the desktop's own palette (light or dark, as the desktop is), a
    // light blue and a dark one.
    if (scheme == 0) {
        QApplication::setPalette(m_desktopPalette);
        return;
    }
    // Each scheme starts from the style's standard palette, so no colour carries over from the
    // previous scheme.
    QPalette palette = QApplication::style()->standardPalette();
    if (scheme == 1) {
        palette.setColor(QPalette::Window, QColor(0xe6, 0xee, 0xf7));
        palette.setColor(QPalette::Button, QColor(0xd4, 0xe2, 0xf2));
        palette.setColor(QPalette::Highlight, QColor(0x2f, 0x6d, 0xb5));
    } else if (scheme == 2) {
        const QColor text(0xe8, 0xe8, 0xe8), muted(0x8a, 0x8d, 0x91);
        palette.setColor(QPalette::Window, QColor(0x2b, 0x2d, 0x31));
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Base, QColor(0x1f, 0x21, 0x24));
        palette.setColor(QPalette::AlternateBase, QColor(0x2b, 0x2d, 0x31));
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Button, QColor(0x3a, 0x3d, 0x42));
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3d, 0x42));
        palette.setColor(QPalette::ToolTipText, text);
        palette.setColor(QPalette::PlaceholderText, muted);
        palette.setColor(QPalette::Highlight, QColor(0x3d, 0x8e, 0xd9));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xf0));
        // In the dark scheme, disabled text in all three text roles is drawn in the muted grey.
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, muted);
    }
    QApplication::setPalette(palette);
}

void GuiHost::minimiseAtStart()
{
    if (!m_window) return;
    // OR keeps the other state flags, such as maximised, so restoring returns to them.
    m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
}

void GuiHost::showMainWindow()
{
    if (m_window) m_window->show();
}

void GuiHost::raiseMainWindow()
{
    if (!m_window) return;
    m_window->raise();
    m_window->activateWindow();
}

void GuiHost::activateMainWindow()
{
    if (!m_window) return;
    // showNormal comes first, because raising and activating a minimised or hidden window shows
    // nothing.
    if (m_window->isMinimized() || m_window->isHidden()) m_window->showNormal();
    raiseMainWindow();
}

void GuiHost::closeMainWindow()
{
    if (m_window) m_window->close();
}

void GuiHost::openPath(const QString& path)
{
    // StartProgramFile is tried first, and the desktop's handler for the file URL is used only
    // when it returns false.
    if (!StartProgramFile(path)) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

std::optional<QString> GuiHost::askSecret(const QString& title, const QString& prompt)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(m_window, title, prompt, QLineEdit::Password, QString(), &ok);
    // A cancelled dialog gives nullopt, which stays distinct from an accepted empty answer.
    if (!ok) return std::nullopt;
    return answer;
}

void GuiHost::openWebPage(const QString& address)
{
    openUrl(QUrl(address));
}

QStringList GuiHost::chooseFiles(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString GuiHost::chooseFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

void GuiHost::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void GuiHost::notify(const QString& title, const QString& text)
{
    constexpr int shownMilliseconds = 10000;
    // The window's own tray icon, when it sits in the tray.
    if (m_window) {
        // Only a visible tray icon that is not this host's own notifier counts; the first one
        // found shows the message.
        for (QSystemTrayIcon* tray : m_window->findChildren<QSystemTrayIcon*>()) {
            if (tray != m_notifier && tray->isVisible()) {
                tray->showMessage(title, text, QSystemTrayIcon::Information, shownMilliseconds);
                return;
            }
        }
    }
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        // Created once, parented to the main window, and reused for later notifications.
        if (!m_notifier) {
            m_notifier = new QSystemTrayIcon(QApplication::windowIcon(), m_window);
            m_notifier->setToolTip(ProductName);
        }
        m_notifier->show();
        m_notifier->showMessage(title, text, QSystemTrayIcon::Information, shownMilliseconds);
        // Hides the icon once the message's time is up. The icon itself is the timer's context, so
        // the call is dropped if the icon has been destroyed.
        QTimer::singleShot(shownMilliseconds, m_notifier, [icon = m_notifier] {
            if (icon) icon->hide();
        });
        return;
    }
    // The desktop's notification service; sent without waiting for an answer, so that a
    // session without one costs nothing.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The Notify arguments, in order: application name, replaced id 0 for a new notification, icon
    // name, summary, body, no actions, no hints, and the timeout in milliseconds.
    call << ProductName << 0u << QStringLiteral("kestrova") << title << text << QStringList()
         << QVariantMap() << shownMilliseconds;
    // send queues the call and returns without waiting for a reply.
    bus.send(call);
}

} // namespace kestrova
