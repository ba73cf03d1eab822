#include "base/WindowState.h"

#include "base/AppLog.h"
#include "base/Version.h"

namespace kestrova {

WindowState::WindowState(AppLog& log, QObject* parent)
    : QObject(parent)
    , m_log(log)
{}

void WindowState::setStatusText(const QString& text)
{
    if (m_statusText == text) return;
    m_statusText = text;
    emit statusTextChanged(text);
}

void WindowState::setCaption(const QString& text)
{
    m_caption = text;
    emit captionChanged(m_caption);
}

void WindowState::resetCaption()
{
    setCaption(mainCaption());
}

void WindowState::setRunButtons(const RunButtons& buttons)
{
    m_buttons = buttons;
    emit runButtonsChanged();
}

void WindowState::setWaitCaption(const QString& caption)
{
    m_waitCaption = caption;
    emit waitCaptionChanged(m_waitCaption);
}

void WindowState::setLastCommandLine(const QString& commandLine)
{
    m_lastCommandLine = commandLine;
    emit lastCommandLineChanged(commandLine);
}

void WindowState::setFreeSpaceText(const QString& text)
{
    if (m_freeSpaceText == text) return;
    m_freeSpaceText = text;
    emit freeSpaceTextChanged(text);
}

void WindowState::raiseError(const QString& message)
{
    emit errorRaised(message);
}

void WindowState::reportFailure(const QString& message)
{
    m_log.writeAlways(message);
    raiseError(message);
}

} // namespace kestrova
