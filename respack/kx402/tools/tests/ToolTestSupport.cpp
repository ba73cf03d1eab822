/*
 * Test helpers that set up the conditions the tools are run under. TempFolder makes a fresh folder
 * with mkdtemp and removes it recursively when destroyed. MakeClip has FFmpeg build clips from
 * lavfi test sources. ScopedEnvironment changes one environment variable and restores its previous
 * state when destroyed. Start and Wait split running a program in two: Start spawns it with the
 * current environment, so a ScopedEnvironment alive at that moment reaches the child, and the
 * caller must later pass the returned pid to Wait to reap it.
 */
#include "ToolTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

// The process environment is passed to posix_spawn as it stands at the call, so variables set by
// ScopedEnvironment reach the started program.
extern char** environ;

namespace kestrova::tools::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    // mkdtemp overwrites the trailing six X's in place, so it is given the string's writable
    // buffer, and the changed pattern becomes the path.
    std::string pattern = (fs::temp_directory_path() / "kestrova-tools-XXXXXX").string();
    // Throwing here means a TempFolder never exists with an empty path, so its destructor never
    // removes anything it did not make.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind silently.
    fs::remove_all(m_path, ignored);
}

void MakeClip(Clip kind, const std::string& path, int seconds)
{
    const std::string duration = std::to_string(seconds);
    // Every kind except Yuv420Source uses the small 160x120 picture, which keeps the clips quick
    // to encode.
    const bool small = kind != Clip::Yuv420Source;
    // Two lavfi inputs, a testsrc2 picture at 25 fps and a 440 Hz sine, both `seconds` long. They
    // are encoded as yuv420p stereo, and -y lets an existing file be overwritten.
    std::vector<std::string> argv{FfmpegPath(),
                                  "-nostdin",
                                  "-v",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  std::string("testsrc2=size=") + (small ? "160x120" : "640x360") +
                                      ":rate=25:duration=" + duration,
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=440:sample_rate=44100:duration=" + duration,
                                  "-pix_fmt",
                                  "yuv420p",
                                  "-ac",
                                  "2"};
    switch (kind) {
    case Clip::Mp4H264Aac:
    case Clip::Yuv420Source:
        argv.insert(argv.end(),
                    {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-f", "mp4"});
        break;
    case Clip::PspH264Aac:
    case Clip::IpodH264Aac:
        argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-f",
                                 kind == Clip::PspH264Aac ? "psp" : "ipod"});
        break;
    case Clip::AviMpeg4Mp3:
    case Clip::AviFmp4Mp3:
        argv.insert(argv.end(), {"-c:v", "mpeg4", "-q:v", "5", "-c:a", "libmp3lame", "-b:a", "64k",
                                 "-f", "avi"});
        // Only the XVID kind gets an explicit tag; AviFmp4Mp3 keeps FFmpeg's default MPEG-4 tag,
        // which the FuzeMux tests expect to be rewritten.
        if (kind == Clip::AviMpeg4Mp3) argv.insert(argv.end(), {"-tag:v", "XVID"});
        break;
    }
    argv.push_back(AsFileUrl(path));
    const RunResult run = Run(argv);
    // An ASSERT inside a void helper only returns from MakeClip; the calling test is marked failed
    // but keeps running.
    ASSERT_TRUE(run.ok()) << "cannot make the clip " << path << ": " << run.error;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened reads as an empty text rather than raising an error.
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool Exists(const std::string& path)
{
    std::error_code ignored;
    // symlink_status counts a dangling symbolic link as existing, and a failed lookup counts as
    // absent.
    return fs::exists(fs::symlink_status(path, ignored));
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    // This overload throws if the folder cannot be read.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorting makes listings comparable with EXPECT_EQ whatever order the directory returns them
    // in.
    std::sort(names.begin(), names.end());
    return names;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : m_name(std::move(name))
{
    if (const char* previous = std::getenv(m_name.c_str())) {
        m_had = true;
        m_previous = previous;
    }
    // An empty value unsets the variable, so this class cannot set a variable to the empty string.
    if (value.empty())
        unsetenv(m_name.c_str());
    else
        setenv(m_name.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Restores the earlier value, or removes a variable that was not set before.
    if (m_had)
        setenv(m_name.c_str(), m_previous.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

pid_t Start(const std::vector<std::string>& argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input, output and error all go to /dev/null, so a started tool neither blocks on
    // input nor writes into the test log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno. args[0] is used as a path
    // without any PATH search.
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int Wait(pid_t pid)
{
    int status = 0;
    // The wait is retried when a signal interrupts it, so the returned status always belongs to
    // the ended child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace kestrova::tools::testing
