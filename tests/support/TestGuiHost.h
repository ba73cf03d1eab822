#pragma once

#include "app/gui/GuiHost.h"

#include <QUrl>

namespace kestrova::test {

// The windows' host, without ending or restarting the test process.
class TestGuiHost : public GuiHost {
public:
    void requestTerminate() override { ++terminated; }
    bool startProgramAgain(QString*) override { return true; }
    // The file dialogs answer as scripted and count how often they were asked.
    QStringList chooseFiles(QWidget*, const QString&, const QString&, const QString&) override
    {
        ++filesAsked;
        return files;
    }
    QString chooseFolder(QWidget*, const QString&, const QString&) override
    {
        ++foldersAsked;
        return folder;
    }
    void openUrl(const QUrl& url) override { openedUrls << url; }
    // Notifications are noted as "title: text".
    void notify(const QString& title, const QString& text) override
    {
        notifications << title + QStringLiteral(": ") + text;
    }
    // Messages are noted; with `quietMessages` set no box opens (none waits for a person).
    void inform(const QString& title, const QString& text) override
    {
        informed << text;
        if (!quietMessages) GuiHost::inform(title, text);
    }

    // Warnings likewise; a quiet one is answered with `warnAnswer` (true for "OK").
    bool warn(const QString& title, const QString& text) override
    {
        warned << text;
        return quietMessages ? warnAnswer : GuiHost::warn(title, text);
    }

    int terminated = 0;
    int filesAsked = 0, foldersAsked = 0;
    QStringList files;
    QString folder;
    QList<QUrl> openedUrls;
    QStringList notifications;
    bool quietMessages = false;
    QStringList informed;
    QStringList warned;
    bool warnAnswer = false;
};

} // namespace kestrova::test
