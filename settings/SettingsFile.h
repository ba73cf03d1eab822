#pragma once

#include <QByteArray>
#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrova {

class Options;
class Secrets;

// "vsettings.txt" in the settings folder: one entry per line (UTF-8, CR LF, "." in numbers),
// either a flag word whose presence turns an option on (or, for a few words, off) or a key
// ending in ":" followed by its value. The entries are written in a fixed order; options of the
// "Global settings" pages without a key of their own follow as "Option:name=value".
//
// Reading is safe against values that contain other keys: a flag word fires only as the whole
// trimmed line, a valued key only at the start of the line. A value with a line break is never
// written (the value of the file stays); a value that is not a number, or lies outside its
// option's range, is skipped or clamped and logged. Saving replaces the file in one step.
//
// Values kept outside the options (the skin scheme, the stored custom engine settings, the
// custom resolution, the window size, a profile name not in the list) are variables here, by
// key without ":": "Theme", "Custom_Resolution", "Custom_Code", "Custom_Ext", "Custom_vf",
// "Profile", "QM_SIZE_W", "QM_SIZE_H". The caller puts its values in before saving and takes
// them out after loading; what it leaves alone is written back as it was read.
class SettingsFile {
public:
    using LogSink = std::function<void(const QString&)>;

    SettingsFile(Options& options, Secrets& secrets, LogSink log = {});

    static QString fileName() { return QStringLiteral("vsettings.txt"); }

    // Called after every line read (the monitor interval is recomputed from `monitorvalue`).
    void setLineHook(std::function<void()> hook) { m_lineHook = std::move(hook); }

    // LoadSettings: the resets, then the file's lines. False when the settings folder holds no
    // settings file (only the resets happened) or it cannot be read (logged).
    bool load(const QString& settingsFolder);
    // The resets and the lines of `bytes`, whatever they hold.
    void read(const QByteArray& bytes);

    // SaveSettings: the lines replace the file in one step. False, with the reason, when it
    // could not be written (the old file is left as it was).
    bool save(const QString& settingsFolder, QString* error = nullptr);
    // The file's bytes as `save` writes them.
    QByteArray bytes();

    QString variable(const QString& key) const { return m_variables.value(key); }
    bool hasVariable(const QString& key) const { return m_variables.contains(key); }
    void setVariable(const QString& key, const QString& value) { m_variables.insert(key, value); }

    // The window size read, valid only when both values lie in 1..999.
    QSize windowSize() const;
    void setWindowSize(const QSize& size);

    // "NoAppend": a switch without a control, read by the output naming.
    bool noAppend() const { return m_noAppend; }
    void setNoAppend(bool on) { m_noAppend = on; }
    // "DriveWarningShown": written when it was read or set.
    bool driveWarningShown() const { return m_driveWarningShown; }
    void setDriveWarningShown(bool on) { m_driveWarningShown = on; }

    // The names of the options the file keeps (defined ones only), in the order written.
    static QStringList storedOptions();

private:
    void log(const QString& message) const;
    void resetBeforeReading();
    void readLine(const QByteArray& raw);
    bool readFlag(const QString& line);
    bool readValue(const QString& line, const QByteArray& raw);
    void setOptionValue(const QString& key, const QString& name, const QString& value,
                        bool decimal);
    QString optionValue(const QString& name, bool decimal) const;
    void appendLine(QByteArray& out, const QString& key, const QString& value);

    Options& m_options;
    Secrets& m_secrets;
    LogSink m_log;
    std::function<void()> m_lineHook;
    QHash<QString, QString> m_variables;
    QHash<QString, QString> m_lastRead; // the value each key had in the file, for a refused one
    QHash<QString, int> m_seen;         // how often a key occurred in the file being read
    int m_unknownLines = 0;
    bool m_noAppend = false;
    bool m_driveWarningShown = false;
};

} // namespace kestrova
