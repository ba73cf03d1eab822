#pragma once

// TiVo recordings: before a job converts a .TiVo file, the decoder "tivo.exe" writes a plain
// MPEG copy of it, and every job of that recording reads the copy.
//
// The media access key is a secret: it goes to the decoder on standard input ("--mak -"),
// never into the command line (which every local user can read), the log or a message. The
// copy is named per source (its path, size and time), lives in the "Inbetween File" folder
// beside the device folders, and is reused only when the decoder finished it: the decoder
// writes under a temporary name and renames the copy when it is complete. Success is the
// decoder's exit status 0 plus a copy in which FFprobe finds a video stream.

#include <QString>

#include <functional>

namespace kestrova {

class JobList;

inline constexpr char kTivoInvalidKeyMessage[] = "Invalid TiVo Media Access Key (MAK)";
inline constexpr char kTivoNoKeyMessage[] = "No TiVo Media Access Key given";

// The job's output folder with the device folder replaced by "Inbetween File".
QString TivoIntermediateFolder(const QString& outputFolder, const QString& deviceName);
// The copy's name for a source: its base name and a digest of its path, size and time.
QString TivoCopyName(const QString& sourcePath);
// The decoder command as it is shown and run; it carries no key.
QString TivoDecoderCommand(const QString& engineFolder, const QString& copy,
                           const QString& inputArgument);

struct TivoPreparation {
    QString engineFolder;  // ending in "/"
    QString inputArgument; // job column 6, the quoted source path
    QString outputFolder;
    QString deviceName;
    QString accessKey;
    bool dryRun = false;
    std::function<bool()> stopRequested;
    std::function<void(const QString&)> log;
    std::function<void(const QString&)> status;
};

struct TivoCopy {
    bool ok = false;
    bool invalidKey = false; // the decoder rejected the key
    bool reused = false;     // a complete copy of the same source was there
    QString path;
    QString error; // the decoder's words when it failed
};

TivoCopy PrepareTivoCopy(const TivoPreparation& request);

// Every job whose input is `input` reads the copy instead.
void PointJobsAtCopy(JobList& jobs, const QString& input, const QString& copy);

} // namespace kestrova
