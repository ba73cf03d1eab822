/*
 * Runs FFmpeg and ffprobe as child processes and carries the steps the tools share: interrupt
 * handling, probing, and writing a result beside its target before renaming it into place. Run
 * spawns a program with its signals reset, and blocks interrupts around the spawn so that
 * OnInterrupt can pass SIGINT, SIGTERM or SIGHUP on to the child whose id is in g_child. Probe
 * runs ffprobe with flat output, and ParseFlatProbe turns its key=value lines into a MediaInfo.
 * RunRemux creates a PendingOutput, runs FFmpeg into it, applies the plan's check and commits by
 * rename; on any failure the PendingOutput destructor removes the temporary file. RunTool installs
 * the handlers before the body and, when the body fails with an interrupt pending, ends the
 * process by that signal.
 */
#include "ToolSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so that children get this program's environment.
extern char** environ;

namespace kestrova::tools {

namespace {

// The last interrupt signal received, or zero while there is none; only OnInterrupt sets it, and
// PendingInterrupt reads it.
volatile sig_atomic_t g_interrupt = 0;
// The id of the running child, or zero while there is none; Run sets it while interrupts are
// blocked and clears it after waitpid.
volatile sig_atomic_t g_child = 0;

// One list drives the blocking, the handler setup and the reset to defaults in the child.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Records the signal and sends it to the running child so that FFmpeg stops too; errno is saved
// because kill may change it under the code that was interrupted.
void OnInterrupt(int signal)
{
    const int savedErrno = errno;
    g_interrupt = signal;
    const pid_t child = g_child;
    if (child > 0) kill(child, signal);
    errno = savedErrno;
}

// Returns fallback when the variable is unset or empty.
std::string EngineFromEnvironment(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    return value && *value ? value : fallback;
}

std::string SystemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// Blocks the interrupts for its lifetime, so that a child's id is known before an interrupt
// is passed on.
class InterruptsBlocked {
public:
    InterruptsBlocked()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : kInterrupts)
            sigaddset(&set, signal);
        // Keeps the old mask so the destructor can restore it exactly.
        sigprocmask(SIG_BLOCK, &set, &m_previous);
    }
    ~InterruptsBlocked() { sigprocmask(SIG_SETMASK, &m_previous, nullptr); }
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

private:
    sigset_t m_previous;
};

// Owns a posix_spawn file-action list, so that it is destroyed on every return path of Run.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

class SpawnAttributes {
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&m_attributes);
        // The child starts with default handling of every signal this program changes and
        // with nothing blocked, whatever this program's state is at that moment.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : kInterrupts)
            sigaddset(&defaults, signal);
        // SIGPIPE is reset too, because InstallInterruptHandling ignores it, and an ignored signal
        // would otherwise stay ignored across exec in the child.
        sigaddset(&defaults, SIGPIPE);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&m_attributes, &defaults);
        // The empty mask matters because Run spawns while interrupts are blocked, and a blocked
        // mask is inherited.
        posix_spawnattr_setsigmask(&m_attributes, &none);
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

// Reads the leading number of the text, so "12.5s" gives 12.5; text with no number at all, such as
// "x", gives 0.
double ToNumber(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() ? value : 0;
}

// Splits "streams.stream.3.codec_name" after `prefix` into its index and field name.
bool IndexedField(std::string_view key, std::string_view prefix, std::size_t& index,
                  std::string_view& field)
{
    if (key.substr(0, prefix.size()) != prefix) return false;
    key.remove_prefix(prefix.size());
    const std::size_t dot = key.find('.');
    // The index must be one to six digits before a dot: "streams.stream.3.codec_name" gives index
    // 3 and field "codec_name", while "streams.stream.x.y" is refused and a huge index cannot
    // reach At.
    if (dot == 0 || dot == std::string_view::npos || dot > 6) return false;
    index = 0;
    for (char c : key.substr(0, dot)) {
        if (c < '0' || c > '9') return false;
        index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    field = key.substr(dot + 1);
    return true;
}

// A flat value: either bare, or in double quotes with backslash escapes.
std::string FlatValue(std::string_view raw)
{
    // A value shorter than two characters, or one that is not quoted at both ends, is returned
    // unchanged.
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::string(raw);
    raw = raw.substr(1, raw.size() - 2);
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash is dropped and the character after it is kept, so the quoted text a\"b
        // becomes a"b; a backslash at the very end is kept.
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value += raw[i];
    }
    return value;
}

// Grows the vector with default items so that flat lines may arrive in any index order; index 3 on
// an empty vector makes four items.
template <typename T> T& At(std::vector<T>& items, std::size_t index)
{
    if (index >= items.size()) items.resize(index + 1);
    return items[index];
}

} // namespace

std::string FfmpegPath()
{
    // The environment variable, when set and not empty, overrides the fixed path.
    return EngineFromEnvironment("KESTROVA_FFMPEG", "/usr/bin/ffmpeg");
}

std::string FfprobePath()
{
    return EngineFromEnvironment("KESTROVA_FFPROBE", "/usr/bin/ffprobe");
}

std::string AsFileUrl(const std::string& path)
{
    // The file: prefix makes FFmpeg read the path as a plain file even when it contains a colon.
    return "file:" + path;
}

void InstallInterruptHandling()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets interrupted system calls go on after the handler; Run still loops on EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : kInterrupts)
        sigaction(signal, &action, nullptr);
    // A reader that went away shows as a write error, not as the end of this program.
    std::signal(SIGPIPE, SIG_IGN);
}

int PendingInterrupt()
{
    return g_interrupt;
}

// Flushes stdio, restores default handling and unblocks the signal before raising it, so the
// process ends as killed by that signal; _exit with 128 plus the number covers a raise that
// returns.
void EndByInterrupt(int signal)
{
    std::fflush(nullptr);
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// Spawns argv[0] as a path, with no PATH search, and stdin from /dev/null; with out set to
// Capture, stdout is collected through a pipe into result.output, and with Discard it goes to
// /dev/null.
RunResult Run(const std::vector<std::string>& argv, Stream out, Stream err)
{
    RunResult result;
    if (argv.empty()) {
        result.error = "nothing to run";
        return result;
    }
    // Once an interrupt has arrived, no new child is started.
    if (PendingInterrupt()) {
        result.error = "interrupted";
        return result;
    }

    int pipeEnds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the child except the copy on fd 1, so the read end
    // sees end of file once the child exits.
    if (out == Stream::Capture && pipe2(pipeEnds, O_CLOEXEC) != 0) {
        result.error = SystemError("cannot make a pipe", errno);
        return result;
    }

    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (out == Stream::Capture) posix_spawn_file_actions_adddup2(actions.get(), pipeEnds[1], 1);
    if (out == Stream::Discard)
        posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (err == Stream::Discard)
        posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (err == Stream::Capture) {
        // Standard error joins standard output (captured or not), as a console shows both.
        posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);
    }
    SpawnAttributes attributes;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t child = -1;
    int spawnError = 0;
    {
        // Interrupts stay blocked until g_child holds the new id, so a signal that arrives during
        // the spawn is delivered afterwards and reaches the child.
        InterruptsBlocked blocked;
        spawnError =
            posix_spawn(&child, args[0], actions.get(), attributes.get(), args.data(), environ);
        if (spawnError == 0) g_child = child;
    }
    // The parent's write end must close before reading, or read would never see end of file.
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    if (spawnError != 0) {
        if (pipeEnds[0] >= 0) close(pipeEnds[0]);
        result.error = SystemError("cannot start " + argv[0], spawnError);
        return result;
    }
    result.started = true;

    if (pipeEnds[0] >= 0) {
        char buffer[8192];
        for (;;) {
            // Reads until end of file; EINTR retries, and any other error stops with what was
            // gathered so far.
            const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
            if (got > 0) {
                result.output.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                break;
            }
        }
        close(pipeEnds[0]);
    }

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    g_child = 0;
    // Only one of exitCode and signal is set, depending on how the child ended.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

int MediaInfo::count(std::string_view type) const
{
    int n = 0;
    for (const StreamInfo& stream : streams)
        n += stream.type == type ? 1 : 0;
    return n;
}

const StreamInfo* MediaInfo::first(std::string_view type) const
{
    for (const StreamInfo& stream : streams)
        if (stream.type == type) return &stream;
    return nullptr;
}

MediaInfo ParseFlatProbe(std::string_view text)
{
    MediaInfo info;
    // Each line is split at its first equals sign; lines without one are skipped, CRLF endings are
    // trimmed and unknown keys are ignored.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string value = FlatValue(line.substr(equals + 1));

        std::size_t index = 0;
        std::string_view field;
        if (key == "format.format_name") {
            info.formatName = value;
        } else if (key == "format.duration") {
            info.duration = ToNumber(value);
        } else if (IndexedField(key, "streams.stream.", index, field)) {
            StreamInfo& stream = At(info.streams, index);
            if (field == "codec_type") stream.type = value;
            if (field == "codec_name") stream.codec = value;
            if (field == "codec_tag_string") stream.tag = value;
            if (field == "pix_fmt") stream.pixelFormat = value;
            // The values "unknown" and "unspecified" leave the colour fields as they were.
            const bool told = value != "unknown" && value != "unspecified";
            if (field == "color_transfer" && told) stream.transfer = value;
            if (field == "color_primaries" && told) stream.primaries = value;
            if (field == "color_space" && told) stream.matrix = value;
            if (field == "color_range" && told) stream.range = value;
            // Side-data fields come with a longer nested prefix, so they are matched by their
            // ending.
            if (field.ends_with(".dv_profile")) stream.dolbyVisionProfile = int(ToNumber(value));
            if (field.ends_with(".dv_bl_signal_compatibility_id"))
                stream.dolbyVisionBase = int(ToNumber(value));
        } else if (IndexedField(key, "chapters.chapter.", index, field)) {
            ChapterInfo& chapter = At(info.chapters, index);
            if (field == "start_time") chapter.start = ToNumber(value);
            if (field == "end_time") chapter.end = ToNumber(value);
            if (field == "tags.title") chapter.title = value;
        }
    }
    return info;
}

std::optional<MediaInfo> Probe(const std::string& path, std::string& error)
{
    // ffprobe's standard error is discarded, so only flat lines reach the parser.
    const RunResult run =
        Run({FfprobePath(), "-v", "error", "-of", "flat", "-show_entries",
             "format=format_name,duration:stream=codec_type,codec_name,codec_tag_string,"
             "pix_fmt,color_transfer,color_primaries,color_space,color_range:stream_side_data="
             "dv_profile,dv_bl_signal_compatibility_id:chapter=start_time,end_time:chapter_tags="
             "title",
             AsFileUrl(path)},
            Stream::Capture, Stream::Discard);
    if (!run.started) {
        error = run.error;
        return std::nullopt;
    }
    MediaInfo info = ParseFlatProbe(run.output);
    // Output without a format name counts as unreadable, even when ffprobe succeeded.
    if (!run.ok() || info.formatName.empty()) {
        error = "\"" + path + "\" is not a media file that can be read";
        return std::nullopt;
    }
    return info;
}

PendingOutput::PendingOutput(std::string path, std::string target)
    : m_path(std::move(path))
    , m_target(std::move(target))
{}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_target(std::move(other.m_target))
{
    // An empty path makes the moved-from object's destructor remove nothing.
    other.m_path.clear();
}

PendingOutput::~PendingOutput()
{
    // A PendingOutput dropped without Commit removes its temporary file.
    Discard();
}

std::optional<PendingOutput> PendingOutput::Create(const std::string& target,
                                                   const std::string& suffix, std::string& error)
{
    const std::size_t slash = target.rfind('/');
    // The temporary file goes in the target's folder so that the rename stays on one file system:
    // target /m/a.mp4 with suffix .mp4 gives /m/.kestrova-XXXXXX.mp4 with the X's replaced; a
    // target with no slash uses the current folder.
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = folder + ".kestrova-XXXXXX" + suffix;
    const int fd = mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        error = SystemError("cannot write in the folder of \"" + target + "\"", errno);
        return std::nullopt;
    }
    // The empty file stays and holds the name, and FFmpeg overwrites it later.
    close(fd);
    return PendingOutput(std::move(name), target);
}

void PendingOutput::Discard()
{
    if (!m_path.empty()) unlink(m_path.c_str());
    m_path.clear();
}

bool PendingOutput::Commit(mode_t mode, std::string& error)
{
    const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    // errno is taken before close can change it.
    const int syncError = errno;
    if (fd >= 0) close(fd);
    if (!synced) {
        error = SystemError("cannot write \"" + m_target + "\"", syncError);
        return false;
    }
    // chmod is needed because mkostemps creates the file with mode 0600; rename then replaces any
    // file at the target in one step.
    if (chmod(m_path.c_str(), mode) != 0 || rename(m_path.c_str(), m_target.c_str()) != 0) {
        error = SystemError("cannot write \"" + m_target + "\"", errno);
        return false;
    }
    // Cleared so the destructor leaves the renamed file alone.
    m_path.clear();
    return true;
}

mode_t NewFileMode()
{
    // umask can only be read by setting it, so it is set to 0 and put straight back; a mask of 022
    // gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int RunTool(int argc, char** argv, int (*body)(const std::vector<std::string>& args))
{
    InstallInterruptHandling();
    // argv[0] is dropped, and argc 0 gives an empty list.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const int status = body(args);
    // A failure with an interrupt pending ends the process by that signal instead of returning the
    // status.
    if (status != 0 && PendingInterrupt()) EndByInterrupt(PendingInterrupt());
    return status;
}

void Complain(const std::string& tool, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", tool.c_str(), message.c_str());
}

// Steps in order: a temporary file beside the target, FFmpeg writing to it as its last argument,
// the plan's check on the written file, then Commit with plan.mode; each early return leaves the
// target untouched.
int RunRemux(const RemuxPlan& plan)
{
    std::string error;
    std::optional<PendingOutput> output = PendingOutput::Create(plan.target, plan.suffix, error);
    if (!output) {
        Complain(plan.tool, error);
        return 1;
    }
    std::vector<std::string> argv{FfmpegPath()};
    argv.insert(argv.end(), plan.ffmpegArgs.begin(), plan.ffmpegArgs.end());
    argv.push_back(AsFileUrl(output->path()));

    const RunResult run = Run(argv);
    // The child has already been sent the interrupt, so nothing is printed, and RunTool ends the
    // process by the signal.
    if (PendingInterrupt()) return 1;
    if (!run.started) {
        Complain(plan.tool, run.error);
        return 1;
    }
    if (!run.ok()) {
        Complain(plan.tool,
                 "FFmpeg could not write \"" + plan.target + "\"" +
                     (run.signal ? " (ended by signal " + std::to_string(run.signal) + ")"
                                 : " (exit status " + std::to_string(run.exitCode) + ")"));
        return 1;
    }
    if (plan.check) {
        error = plan.check(output->path());
        // A check that fails because of an interrupt stays quiet, and the next test still returns
        // 1.
        if (!error.empty() && !PendingInterrupt()) {
            Complain(plan.tool, "the result for \"" + plan.target + "\" is not valid: " + error);
            return 1;
        }
    }
    // An interrupt until here leaves the target as it was; after the rename it is complete.
    if (PendingInterrupt()) return 1;
    if (!output->Commit(plan.mode, error)) {
        Complain(plan.tool, error);
        return 1;
    }
    return 0;
}

} // namespace kestrova::tools
