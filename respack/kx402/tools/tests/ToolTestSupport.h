#pragma once

// Helpers of the tests of the pack programs: temporary folders, media clips made by FFmpeg at
// test time, and running a program without waiting for it.

#include "ToolSupport.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace kestrova::tools::testing {

// A new empty folder below the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

enum class Clip {
    Mp4H264Aac,   // MP4 (ISO brand), H.264 video, AAC audio
    PspH264Aac,   // the same written by FFmpeg's PSP muxer (brand MSNV)
    IpodH264Aac,  // the same written by FFmpeg's iPod muxer (brand "M4V ")
    AviMpeg4Mp3,  // AVI, MPEG-4 video tagged XVID, MP3 audio
    AviFmp4Mp3,   // the same with FFmpeg's generic "FMP4" tag
    Yuv420Source, // MP4 as a camera or disc would give it, 640x360, for conversions
};

// Writes a clip of `seconds` seconds; fails the calling test on error.
void MakeClip(Clip kind, const std::string& path, int seconds = 3);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
// Names in the folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

// Sets an environment variable for its lifetime (empty value: removes it).
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    bool m_had = false;
    std::string m_previous;
};

// Starts a program without waiting; standard output and error go to /dev/null.
pid_t Start(const std::vector<std::string>& argv);
// Waits for a started program; returns its wait status.
int Wait(pid_t pid);

} // namespace kestrova::tools::testing
