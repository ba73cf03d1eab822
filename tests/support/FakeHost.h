/*
 * A CoreHost for tests: every message, question, warning and opened path is kept as text
 * ("title|text" for the first three), each window and process request only bumps a counter, and
 * ask and warn both return the one scripted `answer`.
 */
#pragma once

#include "base/CoreHost.h"

#include <QStringList>

namespace kestrova::test {

// A host that records what the core asked of it and answers questions as scripted.
class FakeHost : public CoreHost {
public:
    void inform(const QString& title, const QString& text) override
    {
        messages << title + "|" + text;
    }
    bool ask(const QString& title, const QString& text) override
    {
        questions << title + "|" + text;
        return answer;
    }
    bool warn(const QString& title, const QString& text) override
    {
        warnings << title + "|" + text;
        return answer;
    }
    void showMainWindow() override { ++shown; }
    void activateMainWindow() override { ++activated; }
    void closeMainWindow() override { ++closed; }
    void requestTerminate() override { ++terminated; }
    void openPath(const QString& path) override { opened << path; }
    // Counts the restart and reports success without touching the error text.
    bool startProgramAgain(QString*) override
    {
        ++restarted;
        return true;
    }

    QStringList messages;
    QStringList questions;
    QStringList warnings;
    QStringList opened;
    bool answer = true;
    int shown = 0, activated = 0, closed = 0, terminated = 0, restarted = 0;
};

} // namespace kestrova::test
