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

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

class Grid;
class JobList;
struct SourceFacts;

inline constexpr char kTivoInvalidKeyMessage[] = "Invalid TiVo Media Access Key (MAK)";
inline constexpr char kTivoNoKeyMessage[] = "No TiVo Media Access Key given";
// Where the user looks the key up; opened after the key was asked for.
inline constexpr char kTivoKeyPage[] = "https://kestrova.example.org/tivo-key";

// How a run reaches the media access key. Every member may be empty: then there is no key,
// nobody to ask, nothing to keep or forget, no page to open (the command line has no one to
// ask, for one).
struct TivoKeyAccess {
    std::function<QString()> key;             // the key known now; empty: none
    std::function<void(const QString&)> keep; // a key the user entered
    std::function<void()> forget;             // the decoder rejected the key
    // A masked input box (title, prompt); nothing when it was cancelled.
    std::function<std::optional<QString>(const QString&, const QString&)> ask;
    std::function<void(const QString&)> openPage; // a web page in the desktop's browser
};

// The key requests of one run: the first TiVo job asks for a key when none is known (once a
// run, whatever the answer), and a key the decoder rejects is forgotten and asked for again
// with the retry box until a key works or the user gives up (Cancel or an empty answer):
// then that recording is abandoned and its jobs fail, while the run goes on.
class TivoKeyRequests {
public:
    explicit TivoKeyRequests(TivoKeyAccess access)
        : m_access(std::move(access))
    {}
    // MakeJobs met a TiVo input.
    void jobMade();
    QString key() const { return m_access.key ? m_access.key() : QString(); }
    // The decoder rejected the key for `recording`: true when the user gave another one.
    bool retry(const QString& recording);
    bool abandoned(const QString& recording) const { return m_abandoned.contains(recording); }

private:
    std::optional<QString> ask(const char* title, const char* prompt);

    TivoKeyAccess m_access;
    bool m_asked = false;
    QSet<QString> m_abandoned;
};

// The job's output folder with the device folder replaced by "Inbetween File".
QString TivoIntermediateFolder(const QString& outputFolder, const QString& deviceName);
// The copy's name for a source: its base name and a digest of its path, size and time.
QString TivoCopyName(const QString& sourcePath);
// The path of a job input argument (job column 6), its quotes taken off.
QString TivoInputPath(const QString& inputArgument);
// Whether the recording of a job input (the quoted path of job column 6) holds a transport
// stream: its header's flags (bytes 6 and 7) have 0x20 set. False for a file that is no
// recording or cannot be read.
bool TivoRecordingIsTransport(const QString& inputArgument);
// Makes `target` a file with the content of the decoded copy: a hard link when both are on one
// file system, a copy otherwise. A file at `target` is replaced. Empty on success, else why not.
QString PlaceTivoCopy(const QString& copy, const QString& target);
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
    // The decoder command as shown (`Edit1`), before the decoder runs; and its progress in
    // percent while it runs.
    std::function<void(const QString&)> commandShown;
    std::function<void(int)> percent;
};

struct TivoCopy {
    bool ok = false;
    bool invalidKey = false; // the decoder rejected the key
    bool reused = false;     // a complete copy of the same source was there
    QString path;
    QString command; // the decoder command as shown (no key)
    QString error;   // the decoder's words when it failed
};

TivoCopy PrepareTivoCopy(const TivoPreparation& request);

// The picture of a decoded copy for the jobs whose input is `input`: a scrambled recording can
// hide its picture height or aspect from the identification. In the jobs' queue rows the coded
// size and the aspects, in the job rows the effective source size take the copy's values where
// they are empty or zero; the others stay as they are.
void FillPictureFromCopy(JobList& jobs, Grid& queue, const QString& input, const SourceFacts& copy);

// Every job whose input is `input` reads the copy instead.
void PointJobsAtCopy(JobList& jobs, const QString& input, const QString& copy);

} // namespace kestrova
