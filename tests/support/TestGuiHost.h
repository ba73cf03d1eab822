#pragma once

#include "app/gui/GuiHost.h"

#include <QUrl>

#include <optional>

namespace kestrova::test {

// The windows' host, without ending or restarting the test process.
class TestGuiHost : public GuiHost {
public:
    void requestTerminate() override { ++terminated; }
    bool startProgramAgain(QString*) override { return true; }
    // The file dialogs answer as scripted and count how often they were asked.
    // The caption, start folder and filter of the last dialog are noted too.
    QStringList chooseFiles(QWidget*, const QString& caption, const QString& start,
                            const QString& filter) override
    {
        ++filesAsked;
        dialogCaption = caption;
        dialogFolder = start;
        dialogFilter = filter;
        return files;
    }
    QString chooseFolder(QWidget*, const QString& caption, const QString& start) override
    {
        ++foldersAsked;
        dialogCaption = caption;
        dialogFolder = start;
        return folder;
    }
    // Questions are noted as "title|text"; with `answer` set no box opens and it answers.
    bool ask(const QString& title, const QString& text) override
    {
        questions << title + QStringLiteral("|") + text;
        return answer ? *answer : GuiHost::ask(title, text);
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
    QString dialogCaption, dialogFolder, dialogFilter;
    std::optional<bool> answer;
    QStringList questions;
    QList<QUrl> openedUrls;
    QStringList notifications;
    bool quietMessages = false;
    QStringList informed;
    QStringList warned;
    bool warnAnswer = false;
};

} // namespace kestrova::test
