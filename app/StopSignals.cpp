/*
 * Turns SIGINT, SIGTERM and SIGHUP into Qt signals. The C handler only writes the signal number as
 * one byte into a non-blocking pipe, which is all it does outside the event loop. A
 * QSocketNotifier on the pipe's read end wakes the loop, and readPipe then drains the bytes and
 * emits received for each. The pipe and the saved previous handlers are file-level statics shared
 * by every instance, so one StopSignals at a time.
 */
#include "app/StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kestrova {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int s_pipe[2] = {-1, -1};
// One saved action per entry of kSignals, in the same order, so the destructor can restore each
// signal's earlier handling.
struct sigaction s_previous[std::size(kSignals)];

extern "C" void OnStopSignal(int signal)
{
    // write may change errno, and the interrupted code may be reading errno, so it is put back
    // before returning.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // The pipe is non-blocking, so if it is full this write fails at once and that signal is not
    // reported, rather than blocking inside the handler.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(QObject* parent)
    : QObject(parent)
{
    // If the pipe cannot be made, nothing is installed and s_pipe stays at -1, which the
    // destructor checks.
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that a signal interrupts resume, instead of failing with EINTR
    // elsewhere in the program.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &s_previous[i]);
}

StopSignals::~StopSignals()
{
    // When the constructor returned early, no handlers or notifier were set up, so there is
    // nothing to undo.
    if (s_pipe[0] < 0) return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &s_previous[i], nullptr);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    // Resetting to -1 marks the pipe closed for any later instance or destructor.
    s_pipe[0] = s_pipe[1] = -1;
}

void StopSignals::readPipe()
{
    unsigned char number = 0;
    // This reads until read stops returning one byte (EAGAIN once the non-blocking pipe is empty),
    // so signals that arrived together are each emitted once.
    while (::read(s_pipe[0], &number, 1) == 1) {
        // Only the first number is kept; later signals still emit received but leave first()
        // unchanged.
        if (m_first == 0) m_first = number;
        emit received(number);
    }
}

} // namespace kestrova
