/*
 * Runs the conversion that a Plan describes: it starts the engine and, as the plan asks, an FFmpeg
 * that decodes the source into the engine's standard input and an FFmpeg that reads the engine's
 * fd 3 stream to encode the audio and mux. One poll loop forwards the children's console lines,
 * reaps them, passes interrupts on and, when needed, stops or kills them; the result is then
 * judged by the exit statuses and by the output file itself. A signal handler and a self-pipe
 * (g_wakeRead/g_wakeWrite, set up by installSignalHandling) are shared by every poll loop, so a
 * signal or a child's end wakes a wait at once. probeSource, countStreams and pictureFrames run
 * ffprobe through capture and parse its compact or CSV output.
 */
#include "EncoderRun.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::encoder {

namespace {

using Clock = std::chrono::steady_clock;

// The text is also a marker: runPlan compares the failure reason with it so that a full disk is
// never replaced by the no-picture-frame reason.
constexpr const char* kDiskFull = "the disk of the output is full";

// Counts SIGINT and SIGTERM since the handler was installed; runPlan compares it with the count it
// last handled, so every new interrupt sends the engine another SIGINT.
volatile sig_atomic_t g_interrupts = 0;
// The two ends of the self-pipe, at 10 or above and non-blocking; -1 when the pipe could not be
// made, in which case poll ignores the entry and capture polls only its own pipe.
int g_wakeRead = -1;
int g_wakeWrite = -1;

// Does only async-signal-safe work: bumps the counter and writes the signal number as one byte to
// wake a poll. With a full, non-blocking pipe the byte is dropped, which is harmless because one
// byte already wakes the loop. SIGCHLD also writes, so a child's end is reaped promptly.
void onSignal(int sig)
{
    // errno is restored on the way out so the interrupted code still sees its own error.
    const int savedErrno = errno;
    if (sig == SIGINT || sig == SIGTERM) g_interrupts = g_interrupts + 1;
    if (g_wakeWrite >= 0) {
        const char c = static_cast<char>(sig);
        [[maybe_unused]] ssize_t r = write(g_wakeWrite, &c, 1);
    }
    errno = savedErrno;
}

// A file descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept
        : m_fd(other.release())
    {}
    // The self-check keeps reset from closing the descriptor it would then hold.
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Gives up ownership without closing; the move constructor takes the descriptor this way.
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the current descriptor first, so reset() alone closes early (giving a child end of
    // input) and reset(fd) adopts another.
    void reset(int fd = -1)
    {
        if (m_fd >= 0) close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// Moves a descriptor above the standard ones, close-on-exec, so that placing descriptors
// 0 to 3 in a child can never overwrite one that is still to be placed.
Fd highFd(int fd)
{
    // A failed open or pipe (negative fd) yields an empty Fd, so callers test only the result.
    if (fd < 0) return Fd();
    // The copy takes the lowest free number at or above 10: pipe ends 3 and 4 become, say, 10 and
    // 11. If the copy fails, moved is -1 and the original is still closed, giving an empty Fd.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return Fd(moved);
}

// Both ends are close-on-exec, so a child keeps only what spawn places with dup2, whose copies do
// not carry the flag. On false, an end already made stays owned by the caller's Fd and closes with
// it.
bool makePipe(Fd& readEnd, Fd& writeEnd)
{
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    readEnd = highFd(p[0]);
    writeEnd = highFd(p[1]);
    return readEnd && writeEnd;
}

// What was written last to the console: a progress line ends with a carriage return, and a
// line from another source must then start on a line of its own.
int g_lastSource = -1;
// Starts as a newline so the first line written needs no leading line break; g_lastSource is -1
// for the encoder's own messages and 1 to 3 for the children's forwarders.
char g_lastByte = '\n';

// Loops until every byte is written: EINTR retries at once, EAGAIN (a non-blocking console) waits
// up to 100 ms for room, and a zero or any other error drops the rest.
void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) return; // the console is gone: keep converting
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Example: the engine's progress "Pos: 10s\r" is followed by a line from FFmpeg; a newline is
// written first so that line does not overwrite the progress. The same source ending in '\r' again
// overwrites its own line, as meant.
void emit(int source, const char* data, std::size_t size)
{
    if (size == 0) return;
    if (source != g_lastSource && g_lastByte == '\r') writeAll(STDOUT_FILENO, "\n", 1);
    writeAll(STDOUT_FILENO, data, size);
    g_lastSource = source;
    g_lastByte = data[size - 1];
}

// Cuts a child's output into lines (ended by CR or LF) and passes whole lines on.
class Forwarder {
public:
    // The source number is what emit compares to decide whether a pending progress line must be
    // ended.
    explicit Forwarder(int source)
        : m_source(source)
    {}
    // Example: pending "a\rb" gives end = 1, so "a\r" goes out and "b" waits for its line end.
    // Without any line end the text is held, and past 64 KiB it is emitted as is to bound memory.
    void feed(const char* data, std::size_t size)
    {
        m_pending.append(data, size);
        std::size_t end = m_pending.find_last_of("\r\n");
        if (end == std::string::npos) {
            if (m_pending.size() > 65536) flush();
            return;
        }
        // Scanning whole lines only means a message split across two reads is still found once its
        // line is complete.
        scan(m_pending.substr(0, end + 1));
        emit(m_source, m_pending.data(), end + 1);
        m_pending.erase(0, end + 1);
    }
    // Called at end of stream: whatever is left goes out, line end or not.
    void flush()
    {
        scan(m_pending);
        emit(m_source, m_pending.data(), m_pending.size());
        m_pending.clear();
    }
    bool diskFull() const { return m_diskFull; }
    bool brokenPipe() const { return m_brokenPipe; }

private:
    // Matches the C library's text for ENOSPC and EPIPE in a child's messages; the flags stay set
    // and runPlan reads them after every child has ended.
    void scan(const std::string& text)
    {
        if (text.find("No space left on device") != std::string::npos) m_diskFull = true;
        if (text.find("Broken pipe") != std::string::npos) m_brokenPipe = true;
    }
    int m_source;
    std::string m_pending;
    bool m_diskFull = false;
    bool m_brokenPipe = false;
};

// status is meaningful only after reap has cleared running; a Child never started keeps 0, which
// reads as a clean exit, so callers check the route before trusting it.
struct Child {
    pid_t pid = -1;
    bool running = false;
    int status = 0;
};

// Starts a program directly (no shell) in the encoder's process group with the given
// descriptors as 0, 1, 2 and, when given, 3. Returns the error text on failure.
std::optional<std::string> spawn(const std::string& path, const std::vector<std::string>& args,
                                 int in, int out, int err, int fd3, Child& child)
{
    // argv[0] is the path itself; the char pointers point into all, which lives until execv in the
    // child.
    std::vector<std::string> all;
    all.push_back(path);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The error pipe is close-on-exec: a successful execv closes the child's end and the parent
    // reads end of file, while a failed dup2 or execv sends errno through it instead.
    Fd errRead, errWrite;
    if (!makePipe(errRead, errWrite))
        return std::string("cannot create a pipe: ") + strerror(errno);

    pid_t pid = fork();
    if (pid < 0) return std::string("cannot start a process: ") + strerror(errno);
    if (pid == 0) {
        // Child: default signal handling, nothing blocked, descriptors in place.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        // The parent ignores SIGPIPE and handles others; an ignored signal would stay ignored
        // across exec, so each is reset, and the mask is cleared, so the child dies on a broken
        // pipe or an interrupt like any program.
        for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGQUIT, SIGHUP})
            sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // All given descriptors sit at 10 or above, so placing 0, 1, 2 and 3 in order never
        // overwrites one still to be placed; out and err may be the same descriptor.
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            (fd3 >= 0 && dup2(fd3, 3) < 0)) {
            int e = errno;
            [[maybe_unused]] ssize_t r = write(errWrite.get(), &e, sizeof e);
            _exit(127);
        }
        // execv does no PATH search: the path must name the program itself.
        execv(argv[0], argv.data());
        int e = errno;
        [[maybe_unused]] ssize_t r = write(errWrite.get(), &e, sizeof e);
        _exit(127);
    }
    // The parent must drop its copy of the write end, or the read below would never see end of
    // file.
    errWrite.reset();
    int e = 0;
    ssize_t n;
    do {
        n = read(errRead.get(), &e, sizeof e);
    } while (n < 0 && errno == EINTR);
    // A full errno means the program never started: it is reaped here so no zombie remains and
    // child stays not running. End of file, or any shorter read, counts as started.
    if (n == static_cast<ssize_t>(sizeof e)) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return path + " cannot be started: " + strerror(e);
    }
    child.pid = pid;
    child.running = true;
    return std::nullopt;
}

// Non-blocking: a running child is left alone; status is kept only when the wait reports this very
// pid.
void reap(Child& c)
{
    if (!c.running) return;
    int status;
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid) {
        c.running = false;
        c.status = status;
    }
}

// The pipe is non-blocking, so the loop ends at EAGAIN once it is empty; the bytes themselves are
// not used, only the wake-up.
void drainWakePipe()
{
    char buf[64];
    while (read(g_wakeRead, buf, sizeof buf) > 0) {
    }
}

// Serves as the children's standard input, so none of them reads the terminal, and as a helper's
// error output.
Fd openDevNull()
{
    return highFd(open("/dev/null", O_RDWR | O_CLOEXEC));
}

// started is false when no child ran; out keeps what was read even when the helper was killed on
// its deadline.
struct Capture {
    bool started = false;
    int status = -1; // exit status, -1 when it did not end normally
    std::string out;
};

// Runs a helper and collects its standard output (its errors are dropped).
Capture capture(const std::string& path, const std::vector<std::string>& args, int timeoutSeconds)
{
    Capture result;
    Fd devNull = openDevNull();
    Fd readEnd, writeEnd;
    if (!devNull || !makePipe(readEnd, writeEnd)) return result;
    Child child;
    // spawn returns an error text only on failure, so a filled optional means nothing is running.
    if (spawn(path, args, devNull.get(), writeEnd.get(), devNull.get(), -1, child)) return result;
    result.started = true;
    // Closing the parent's write end lets end of file arrive when the helper exits.
    writeEnd.reset();
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (readEnd) {
        pollfd p[2] = {{readEnd.get(), POLLIN, 0}, {g_wakeRead, POLLIN, 0}};
        // The 200 ms wait bounds how late the deadline is noticed when the helper prints nothing.
        int n = poll(p, g_wakeRead >= 0 ? 2 : 1, 200);
        if (n < 0 && errno != EINTR) break;
        if (g_wakeRead >= 0 && (p[1].revents & POLLIN)) drainWakePipe();
        // POLLHUP and POLLERR are read too, since that read is what returns the end of file or
        // error that ends the loop.
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            ssize_t r = read(readEnd.get(), buf, sizeof buf);
            if (r > 0)
                result.out.append(buf, static_cast<std::size_t>(r));
            else if (r == 0 || errno != EINTR)
                readEnd.reset();
        }
        // After SIGKILL the wait below collects the helper; being signalled, it leaves status at
        // -1.
        if (Clock::now() > deadline) {
            kill(child.pid, SIGKILL);
            break;
        }
    }
    int status;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// access sets errno on failure; runPlan's messages print that errno.
bool executable(const std::string& path)
{
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

// An empty variable counts as unset.
std::string envOr(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string(fallback);
}

// Gives "exit status 1" for a normal end, or "signal " plus the system's name for the signal.
std::string describeStatus(int status)
{
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "unknown end";
}

} // namespace

// Each program path can be set by its variable; otherwise the /usr/bin location is used.
Engines Engines::fromEnvironment()
{
    return {envOr("KESTROVA_MENCODER", "/usr/bin/mencoder"),
            envOr("KESTROVA_FFMPEG", "/usr/bin/ffmpeg"),
            envOr("KESTROVA_FFPROBE", "/usr/bin/ffprobe")};
}

// Points MPLAYER_HOME at the "mplayer" folder beside the running program: /opt/k/bin/enc gives
// /opt/k/bin/mplayer. Children inherit the environment through execv; if the link cannot be read,
// nothing changes.
void useOwnEngineSettings()
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return;
    const std::string program(self, size_t(length));
    const std::string folder = program.substr(0, program.rfind('/') + 1);
    setenv("MPLAYER_HOME", (folder + "mplayer").c_str(), 1);
}

// Messages go to standard error while progress goes to standard output; both usually share a
// terminal, so an unfinished progress line is ended first and the last source is reset.
void say(const std::string& message)
{
    if (g_lastByte == '\r') writeAll(STDOUT_FILENO, "\n", 1);
    g_lastByte = '\n';
    g_lastSource = -1;
    const std::string line = "Kestrova encoder: " + message + "\n";
    writeAll(STDERR_FILENO, line.data(), line.size());
}

void installSignalHandling()
{
    // Descriptors 0 to 2 must exist, or pipes would take their numbers.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // open takes the lowest free number, which is fd itself when it is the lowest one
            // missing; it then already sits in place and is kept.
            int n = open("/dev/null", O_RDWR);
            if (n >= 0 && n != fd) {
                dup2(n, fd);
                close(n);
            }
        }
    int p[2];
    // The wake pipe is moved to 10 or above like the other pipes, and both ends are non-blocking
    // so the handler never blocks and draining stops when empty.
    if (pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_wakeRead = fcntl(p[0], F_DUPFD_CLOEXEC, 10);
        g_wakeWrite = fcntl(p[1], F_DUPFD_CLOEXEC, 10);
        close(p[0]);
        close(p[1]);
        fcntl(g_wakeRead, F_SETFL, O_NONBLOCK);
        fcntl(g_wakeWrite, F_SETFL, O_NONBLOCK);
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART resumes calls such as read; poll on Linux still returns EINTR after a handler,
    // which the loops treat as a wake-up.
    sa.sa_flags = SA_RESTART;
    // SIGCHLD is handled, not ignored, so ended children stay waitable while their end still wakes
    // poll.
    for (int sig : {SIGINT, SIGTERM, SIGCHLD})
        sigaction(sig, &sa, nullptr);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    // A write to a closed pipe or console then fails with EPIPE instead of ending the encoder.
    sigaction(SIGPIPE, &ign, nullptr);
}

// True after any SIGINT or SIGTERM received since installSignalHandling.
bool interruptRequested()
{
    return g_interrupts > 0;
}

namespace {

// "key=value" fields of one line of ffprobe's compact output ("stream|index=0|codec_name=...").
std::vector<std::pair<std::string, std::string>> compactFields(const std::string& line)
{
    // Example: "stream|index=0|codec_type=video" gives (index, 0) and (codec_type, video); the
    // section name has no '=' and is skipped, and a value keeps any later '='.
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t pos = 0;
    while (pos <= line.size()) {
        std::size_t bar = line.find('|', pos);
        if (bar == std::string::npos) bar = line.size();
        const std::string field = line.substr(pos, bar - pos);
        pos = bar + 1;
        const std::size_t eq = field.find('=');
        if (eq != std::string::npos) out.emplace_back(field.substr(0, eq), field.substr(eq + 1));
    }
    return out;
}

// A time as ffprobe prints it ("0.021000"); nothing for "N/A".
std::optional<double> seconds(const std::string& text)
{
    // The whole text must be a number: "N/A" stops strtod at its first character, so end falls
    // short and nothing is returned; empty text and infinities give nothing too.
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

// Only a regular file is probed; anything else, or a missing ffprobe, gives a SourceInfo with
// probed false.
SourceInfo probeSource(const Engines& engines, const std::string& input)
{
    SourceInfo info;
    struct stat st {};
    if (input.empty() || stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return info;
    if (!executable(engines.ffprobe)) return info;
    // The "file:" prefix makes ffprobe read the name as a local file even when it holds a colon;
    // the helper is killed after 60 s.
    Capture c = capture(engines.ffprobe,
                        {"-v", "error", "-show_entries",
                         "format=format_name,start_time:stream=index,codec_type,codec_name,id,"
                         "channels,bit_rate,r_frame_rate,avg_frame_rate,start_time,width,height,"
                         "color_transfer,color_primaries,color_space,color_range,"
                         "sample_aspect_ratio:"
                         "stream_disposition=attached_pic:stream_side_data=rotation,dv_profile,"
                         "dv_bl_signal_compatibility_id:chapter="
                         "start_time,end_time",
                         "-of", "compact", "file:" + input},
                        60);
    // A failed or killed ffprobe (status non-zero or -1) leaves the input unprobed.
    if (c.status != 0) return info;
    std::size_t start = 0;
    while (start < c.out.size()) {
        std::size_t end = c.out.find('\n', start);
        if (end == std::string::npos) end = c.out.size();
        const std::string line = c.out.substr(start, end - start);
        start = end + 1;
        // The text before the first '|' names the section: "format", "stream" or "chapter"; every
        // line starts with fresh locals.
        const std::string section = line.substr(0, line.find('|'));
        std::string channels, bitRate, rate, averageRate, width, height, rotation, sampleAspect;
        std::string dvProfile, dvBase;
        colour::PictureColour colour;
        StreamInfo stream;
        double chapterStart = 0, chapterEnd = 0;
        for (const auto& [key, value] : compactFields(line)) {
            if (section == "format" && key == "format_name") info.formatName = value;
            // A chapter's start_time goes only to chapterStart below; for format and stream it
            // must parse as seconds or stays unset.
            if (key == "start_time" && section != "chapter")
                if (std::optional<double> t = seconds(value))
                    (section == "format" ? info.startTime : stream.startTime) = t;
            if (key == "index") stream.index = std::atoi(value.c_str());
            if (key == "codec_type") stream.type = value;
            if (key == "codec_name") stream.codec = value;
            // Only the hexadecimal form is read: "0x1011" gives 4113; any other form leaves -1.
            if (key == "id" && value.rfind("0x", 0) == 0)
                stream.id = std::strtol(value.c_str() + 2, nullptr, 16);
            if (key == "disposition:attached_pic") stream.attachedPicture = value == "1";
            if (key == "channels") channels = value;
            if (key == "bit_rate") bitRate = value;
            if (key == "r_frame_rate") rate = value;
            if (key == "avg_frame_rate") averageRate = value;
            if (key == "width") width = value;
            if (key == "height") height = value;
            if (key == "rotation") rotation = value;
            if (key == "color_transfer") colour.transfer = value;
            if (key == "color_primaries") colour.primaries = value;
            if (key == "color_space") colour.matrix = value;
            if (key == "color_range") colour.range = value;
            if (key == "dv_profile") dvProfile = value;
            if (key == "dv_bl_signal_compatibility_id") dvBase = value;
            if (key == "sample_aspect_ratio") sampleAspect = value;
            // These are parsed on every line but used only for chapter lines.
            if (key == "start_time") chapterStart = std::strtod(value.c_str(), nullptr);
            if (key == "end_time") chapterEnd = std::strtod(value.c_str(), nullptr);
        }
        if (section == "chapter") {
            info.chapterStarts.push_back(chapterStart);
            info.chapterEnds.push_back(chapterEnd);
        }
        if (section != "stream") continue;
        info.streams.push_back(stream);
        // Only the first video stream that is not cover art fills the picture fields; later ones
        // are only listed.
        if (stream.type == "video" && !stream.attachedPicture && info.videoCodec.empty()) {
            info.videoCodec = stream.codec;
            info.baseRate = rate;
            info.averageRate = averageRate;
            info.width = std::atol(width.c_str());
            info.height = std::atol(height.c_str());
            info.rotation = std::atoi(rotation.c_str());
            for (std::string* v :
                 {&colour.transfer, &colour.primaries, &colour.matrix, &colour.range})
                if (*v == "unknown" || *v == "unspecified" || *v == "reserved") v->clear();
            info.colour = colour;
            // The Dolby Vision fields change only when a profile was reported; a missing base id
            // gives -1.
            if (!dvProfile.empty()) {
                info.dolbyVisionProfile = std::atoi(dvProfile.c_str());
                info.dolbyVisionBase = dvBase.empty() ? -1 : std::atoi(dvBase.c_str());
            }
            // Example: "64:45" gives about 1.4222; "0:1" or "N/A" gives 0, meaning not known.
            info.sampleAspect = ratioValue(sampleAspect);
        } else if (stream.type == "audio" && !info.hasAudio) {
            info.hasAudio = true;
            info.audioCodec = stream.codec;
            info.audioChannels = std::atoi(channels.c_str());
            info.audioBitRate = std::atol(bitRate.c_str());
        }
    }
    // Set only after ffprobe succeeded, even when no stream was found.
    info.probed = true;
    info.regularFile = true;
    return info;
}

// Returns -1 when ffprobe cannot be run or started, 0 when it fails to read the file, else one per
// non-empty line: "video\naudio\n" gives 2.
int countStreams(const Engines& engines, const std::string& path)
{
    if (!executable(engines.ffprobe)) return -1;
    Capture c = capture(
        engines.ffprobe,
        {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", "file:" + path},
        120);
    if (!c.started) return -1;
    if (c.status != 0) return 0;
    int count = 0;
    std::size_t start = 0;
    while (start < c.out.size()) {
        std::size_t end = c.out.find('\n', start);
        if (end == std::string::npos) end = c.out.size();
        if (end > start) ++count;
        start = end + 1;
    }
    return count;
}

// Decodes about ten seconds of the stream from start and counts its frames: start 12.5 gives
// "12.500%+10", no start gives "%+10" from the beginning. Returns -1 when this cannot be told.
int pictureFrames(const Engines& engines, const std::string& input, int stream, double start)
{
    if (!executable(engines.ffprobe) || stream < 0) return -1;
    char interval[64];
    if (start > 0)
        std::snprintf(interval, sizeof interval, "%.3f%%+10", start);
    else
        std::snprintf(interval, sizeof interval, "%%+10");
    Capture c = capture(engines.ffprobe,
                        {"-v", "error", "-select_streams", std::to_string(stream),
                         "-read_intervals", interval, "-count_frames", "-show_entries",
                         "stream=nb_read_frames", "-of", "csv=p=0", "file:" + input},
                        60);
    if (c.status != 0) return -1;
    // "2", or "2," with side data after it; "N/A" when no frame came out.
    if (c.out.rfind("N/A", 0) == 0) return 0;
    char* end = nullptr;
    const long frames = std::strtol(c.out.c_str(), &end, 10);
    // No digits at all means the answer is unknown: -1.
    return end == c.out.c_str() ? -1 : static_cast<int>(frames);
}

// Returns the engine's exit code, 2 when it ended on an interrupt the user asked for, 128 plus the
// signal otherwise, or 1 when no usable output came out.
int runPlan(const Engines& engines, const Plan& plan)
{
    if (plan.route == Route::Refuse) {
        say(plan.refusal);
        return 1;
    }
    // Every program is checked before any child starts, so a refusal here leaves nothing to stop.
    if (!executable(engines.mencoder)) {
        say("MEncoder cannot be run: " + engines.mencoder + " (" + strerror(errno) + ")");
        return 1;
    }
    const bool piped = plan.route == Route::Piped;
    const bool decoded = !plan.decoderArgs.empty();
    if (decoded && !executable(engines.ffmpeg)) {
        say("FFmpeg, which reads the source, cannot be run: " + engines.ffmpeg + " (" +
            strerror(errno) + ")");
        return 1;
    }
    if (piped && !executable(engines.ffmpeg)) {
        say("FFmpeg, needed for this audio format, cannot be run: " + engines.ffmpeg + " (" +
            strerror(errno) + ")");
        return 1;
    }
    for (const std::string& note : plan.notes)
        say(note);

    // A file of that name from before is not proof of anything: remember what it was.
    struct stat before {};
    // The same device, inode, size and modification time afterwards means the engine never wrote
    // this file.
    const bool existedBefore = stat(plan.output.c_str(), &before) == 0 && S_ISREG(before.st_mode);

    Fd devNull = openDevNull();
    Fd engineOut, engineOutWrite, ffOut, ffOutWrite, mediaRead, mediaWrite;
    Fd decOut, decOutWrite, sourceRead, sourceWrite;
    // engineOut carries the engine's console, ffOut the muxing FFmpeg's, decOut the decoding
    // FFmpeg's errors; mediaRead/mediaWrite is the fd 3 stream and sourceRead/sourceWrite the
    // decoded source. On failure the Fd destructors close whatever was made.
    if (!devNull || !makePipe(engineOut, engineOutWrite) ||
        (piped && (!makePipe(ffOut, ffOutWrite) || !makePipe(mediaRead, mediaWrite))) ||
        (decoded && (!makePipe(decOut, decOutWrite) || !makePipe(sourceRead, sourceWrite)))) {
        say(std::string("cannot set up the conversion: ") + strerror(errno));
        return 1;
    }
    // Fewer wake-ups; best effort.
    if (piped) fcntl(mediaWrite.get(), F_SETPIPE_SZ, 1 << 20);
    if (decoded) fcntl(sourceWrite.get(), F_SETPIPE_SZ, 1 << 20);

    Child engine, ffmpeg, decoder;
    if (decoded) {
        // The decoder writes the decoded source to sourceWrite and its messages to decOutWrite;
        // its input is /dev/null.
        if (auto error = spawn(engines.ffmpeg, plan.decoderArgs, devNull.get(), sourceWrite.get(),
                               decOutWrite.get(), -1, decoder)) {
            say(*error);
            return 1;
        }
        decOutWrite.reset();
        sourceWrite.reset(); // the engine sees the end of the source when FFmpeg ends
    }
    if (piped) {
        // The muxer reads the engine's stream as its fd 3 and writes every message to ffOut.
        if (auto error = spawn(engines.ffmpeg, plan.ffmpegArgs, devNull.get(), ffOutWrite.get(),
                               ffOutWrite.get(), mediaRead.get(), ffmpeg)) {
            say(*error);
            return 1;
        }
        ffOutWrite.reset();
    }
    // The engine reads the decoded source or /dev/null, and in the piped route writes its stream
    // to fd 3.
    if (auto error = spawn(engines.mencoder, plan.engineArgs,
                           decoded ? sourceRead.get() : devNull.get(), engineOutWrite.get(),
                           engineOutWrite.get(), piped ? mediaWrite.get() : -1, engine)) {
        say(*error);
        // Helpers already started are sent SIGINT and their pipe ends closed so they see end of
        // input, then waited for.
        for (Child* c : {&ffmpeg, &decoder}) {
            if (!c->running) continue;
            kill(c->pid, SIGINT);
            mediaWrite.reset();
            mediaRead.reset();
            sourceRead.reset();
            while (waitpid(c->pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        return 1;
    }
    // The parent drops its copies, so each reader sees end of file exactly when the child holding
    // the other end closes it.
    engineOutWrite.reset();
    mediaWrite.reset(); // FFmpeg sees the end of the stream when the engine closes its end
    sourceRead.reset();

    // Distinct source numbers let emit tell the three consoles apart.
    Forwarder engineLines(1), ffmpegLines(2), decoderLines(3);
    bool decoderStopped = false; // FFmpeg was told to stop: the engine needed no more
    sig_atomic_t handledInterrupts = 0;
    std::optional<Clock::time_point> stopSince;
    bool engineStopped = false; // we asked the engine to stop because FFmpeg failed
    bool killed = false;

    // The loop lasts until every child is reaped and every console pipe has reached end of file,
    // so no last line is lost.
    while (engine.running || ffmpeg.running || decoder.running || engineOut || ffOut || decOut) {
        pollfd p[5];
        int n = 0;
        int engineIdx = -1, ffIdx = -1, drainIdx = -1, decIdx = -1;
        // The wake pipe is always entry 0; at -1, poll ignores it.
        p[n++] = {g_wakeRead, POLLIN, 0};
        if (engineOut) {
            engineIdx = n;
            p[n++] = {engineOut.get(), POLLIN, 0};
        }
        if (ffOut) {
            ffIdx = n;
            p[n++] = {ffOut.get(), POLLIN, 0};
        }
        if (decOut) {
            decIdx = n;
            p[n++] = {decOut.get(), POLLIN, 0};
        }
        // Once FFmpeg is gone, the rest of the stream is read and dropped here, so the engine
        // ends normally instead of on a broken pipe.
        if (mediaRead && !ffmpeg.running) {
            drainIdx = n;
            p[n++] = {mediaRead.get(), POLLIN, 0};
        }
        // The 200 ms wait keeps reaping and the 15 s deadline checked while all children are
        // quiet.
        int r = poll(p, static_cast<nfds_t>(n), 200);
        if (r < 0 && errno != EINTR) break;
        if (r > 0 && (p[0].revents & POLLIN)) drainWakePipe();

        char buf[65536];
        // Reads at most one buffer per descriptor per pass; end of file or a real error flushes
        // the partial line and closes the descriptor, which drops it from later polls. The drain
        // passes no forwarder, so its bytes are discarded.
        auto pump = [&](int idx, Fd& fd, Forwarder* fwd) {
            if (idx < 0 || r <= 0 || !(p[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t got = read(fd.get(), buf, sizeof buf);
            if (got > 0) {
                if (fwd) fwd->feed(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                if (fwd) fwd->flush();
                fd.reset();
            }
        };
        pump(engineIdx, engineOut, &engineLines);
        pump(ffIdx, ffOut, &ffmpegLines);
        pump(drainIdx, mediaRead, nullptr);
        pump(decIdx, decOut, &decoderLines);

        reap(engine);
        reap(ffmpeg);
        reap(decoder);
        // The engine is done (a frame or size limit, or an error): FFmpeg need read no more.
        if (!engine.running && decoder.running && !decoderStopped) {
            decoderStopped = true;
            kill(decoder.pid, SIGTERM);
        }

        // stopSince is set only at the first interrupt, so the 15 s deadline runs from it; each
        // later interrupt still sends a fresh SIGINT.
        const sig_atomic_t interrupts = g_interrupts;
        if (interrupts != handledInterrupts) {
            handledInterrupts = interrupts;
            if (!stopSince) stopSince = Clock::now();
            // The engine stops at the next frame and closes its output properly; FFmpeg then
            // reaches the end of the stream and writes the trailer.
            if (engine.running) kill(engine.pid, SIGINT);
        }
        // Only when FFmpeg ended without exit status 0 while the engine runs and no interrupt
        // came.
        if (piped && !ffmpeg.running && engine.running && !engineStopped && !stopSince &&
            !(WIFEXITED(ffmpeg.status) && WEXITSTATUS(ffmpeg.status) == 0)) {
            // The audio step failed: finishing the video would be wasted time.
            engineStopped = true;
            kill(engine.pid, SIGINT);
        }
        // Fifteen seconds after the first interrupt, every child still running is killed, once.
        if (stopSince && !killed && Clock::now() - *stopSince > std::chrono::seconds(15)) {
            killed = true;
            for (Child* c : {&engine, &ffmpeg, &decoder})
                if (c->running) kill(c->pid, SIGKILL);
        }
    }
    // Closes the drain end, which the loop may have left open.
    mediaRead.reset();

    const bool interrupted = g_interrupts > 0;
    int status;
    // Example: an engine killed by the 15 s deadline ends on signal 9 and gives 137, not 2, since
    // only SIGINT, SIGPIPE and SIGTERM count as stopped.
    if (WIFEXITED(engine.status)) {
        status = WEXITSTATUS(engine.status);
    } else if (WIFSIGNALED(engine.status)) {
        const int sig = WTERMSIG(engine.status);
        status =
            (interrupted && (sig == SIGINT || sig == SIGPIPE || sig == SIGTERM)) ? 2 : 128 + sig;
        if (!interrupted) say("MEncoder ended on " + describeStatus(engine.status));
    } else {
        status = 1;
    }

    std::string failure;
    // FFmpeg ends on a broken pipe, or when told to, once the engine has stopped reading.
    if (decoded && !decoderStopped && !interrupted && !decoderLines.brokenPipe() &&
        !(WIFEXITED(decoder.status) && WEXITSTATUS(decoder.status) == 0))
        failure = "FFmpeg could not read the source (" + describeStatus(decoder.status) + ")";
    if (piped && failure.empty() && !interrupted &&
        !(WIFEXITED(ffmpeg.status) && WEXITSTATUS(ffmpeg.status) == 0))
        failure = "FFmpeg could not write the output (" + describeStatus(ffmpeg.status) + ")";
    // A full disk replaces any other reason found so far.
    if (engineLines.diskFull() || ffmpegLines.diskFull() || decoderLines.diskFull())
        failure = kDiskFull;

    // The engine reports success for most failures: only the file tells.
    struct stat st {};
    bool regular = false;
    // The output is refused when missing, unchanged since before, empty, or holding no stream
    // ffprobe can read; an output that is not a regular file gets no content checks.
    if (stat(plan.output.c_str(), &st) != 0) {
        if (failure.empty()) failure = "no output file was written";
    } else if (existedBefore && st.st_ino == before.st_ino && st.st_dev == before.st_dev &&
               st.st_size == before.st_size && st.st_mtim.tv_sec == before.st_mtim.tv_sec &&
               st.st_mtim.tv_nsec == before.st_mtim.tv_nsec) {
        if (failure.empty()) failure = "no output file was written";
    } else if (S_ISREG(st.st_mode)) {
        regular = true;
        if (failure.empty() && st.st_size == 0) failure = "the output file is empty";
        if (failure.empty()) {
            int streams = countStreams(engines, plan.output);
            if (streams == 0) failure = "the output file holds no readable audio or video";
            if (streams < 0) say("ffprobe cannot be run: the output was not checked");
        }
    }
    // Whatever else went wrong, a source without a picture frame could make no file: that is
    // the reason to give.
    if (!failure.empty() && decoded && !interrupted && failure != kDiskFull &&
        pictureFrames(engines, plan.decodedSource, plan.decodedStream, plan.decodedStart) == 0)
        failure = plan.decodedStart > 0 ? "the source has no picture frame from its starting "
                                          "point on"
                                        : "the source has no picture frame";
    // Only a regular output written by this run is removed; a file found unchanged from before
    // leaves regular false and stays.
    if (!failure.empty()) {
        if (regular) unlink(plan.output.c_str());
        say("No usable output: " + failure + (interrupted ? " (the conversion was stopped)" : ""));
        return 1;
    }
    // A stopped run without failure keeps its output and returns the engine's status, 2 when it
    // ended on the interrupt.
    if (interrupted) say("Stopped; the output holds what was converted until then");
    return status;
}

} // namespace kestrova::encoder
