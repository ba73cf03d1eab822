#pragma once

#include <QString>

#include <optional>

namespace kestrova {

// What the core asks of the face that runs it (the windows, the command-line front end
// or a test): dialogs, the main window, and the end of the program.
class CoreHost {
public:
    virtual ~CoreHost() = default;

    // A message with one OK button; returns when the user answered.
    virtual void inform(const QString& title, const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool ask(const QString& title, const QString& text) = 0;
    // A warning with one OK button; true when the user answered OK, false when the box was
    // closed another way.
    virtual bool warn(const QString& title, const QString& text)
    {
        inform(title, text);
        return false;
    }

    // As `ask` and `inform`, for texts from outside the program (a web site's release notes):
    // shown as plain text, never as rich text.
    virtual bool askPlainText(const QString& title, const QString& text)
    {
        return ask(title, text);
    }
    virtual void informPlainText(const QString& title, const QString& text) { inform(title, text); }

    virtual void centreMainWindow() {}
    virtual void applySkin(int /*scheme*/) {}
    virtual void minimiseAtStart() {}
    virtual void showMainWindow() {}
    virtual void raiseMainWindow() {}
    // Restores and activates the main window (a later start handed its arguments over).
    virtual void activateMainWindow() {}
    // Closes the main window, which runs the orderly shutdown.
    virtual void closeMainWindow() {}
    // Opens a file or folder the way the desktop does (a program is started, a folder is shown
    // in the file manager).
    virtual void openPath(const QString& /*path*/) {}
    // A text the user types unseen, in a box with a title and a prompt; nothing when the box
    // was cancelled (or there is nobody to ask).
    virtual std::optional<QString> askSecret(const QString& /*title*/, const QString& /*prompt*/)
    {
        return std::nullopt;
    }
    // Opens a web page in the desktop's browser.
    virtual void openWebPage(const QString& /*address*/) {}

    // Ends the message loop without the closing steps; the shutdown timer makes sure the
    // process is gone soon after.
    virtual void requestTerminate();
    // Starts the program file again, without arguments.
    virtual bool startProgramAgain(QString* error);
};

} // namespace kestrova
