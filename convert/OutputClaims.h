#pragma once

#include <QHash>
#include <QString>

namespace kestrova {

// The file an engine writes while a job runs, in place of `finalPath`: the same folder and
// extension, with ".kestrova-part" before the extension ("/v/Clip.mp4" gives
// "/v/Clip.kestrova-part.mp4"). The name is cut where needed to stay within 255 bytes. A file
// of this name is never a finished output: it becomes one only when the job's output passed
// its check and is renamed to the final name.
QString TemporaryOutputPath(const QString& finalPath);

// The output names this process writes, claimed so that no other run (another window of
// another user, a second kestrova-cli) writes the same file at the same time.
//
// Claiming an output creates its temporary file (if it is not there) and takes an exclusive
// lock on it. The lock is what counts: a temporary file that exists but that nobody locks is
// the leftover of a run that was killed, and is taken over; one that another process locks is
// taken, and the caller numbers around it. The lock goes with the process, however it ends.
// Descriptors are close-on-exec, so engines started meanwhile hold nothing.
class OutputClaims {
public:
    OutputClaims() = default;
    ~OutputClaims();
    OutputClaims(const OutputClaims&) = delete;
    OutputClaims& operator=(const OutputClaims&) = delete;

    // Claims the temporary file of `finalPath`. True when this process holds the claim (from
    // before, or now); false when another process holds it or the file cannot be made.
    bool claim(const QString& finalPath);
    bool holds(const QString& finalPath) const { return m_locks.contains(finalPath); }

    // Makes the finished output final: the temporary file is renamed to `finalPath` in one
    // step (a file there is replaced) and the claim ends. False, with the reason in `error`,
    // when the rename fails; the claim is kept then.
    bool commit(const QString& finalPath, QString* error = nullptr);

    // Ends a claim. Its temporary file is removed while it is still the one this process
    // claimed: whatever it holds was never finished.
    void release(const QString& finalPath);
    void releaseAll();

private:
    QHash<QString, int> m_locks; // final path -> locked descriptor of its temporary file
};

} // namespace kestrova
