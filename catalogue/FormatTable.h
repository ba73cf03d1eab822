#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrova {

// One conversion format: the code devices name it by, the engine family that produces it
// ("mencoder" or "ffmpeg"), the engine's option template with its placeholders ("$vbr",
// "$abr", "$ac", "$vol", "$vm1", "$custom_code") and the output extension.
struct FormatRow {
    enum Column { Code = 0, Engine = 1, Template = 2, Extension = 3, ColumnCount = 4 };

    QString code;
    QString engine;
    QString templ;
    QString extension;

    const QString& cell(int column) const;
    bool operator==(const FormatRow&) const = default;
};

// The format a device's code stands for. A few catalogue rows name a code that has no format
// row of its own; each is the same format as an existing row:
//   "avc_psp" -> "h264_psp", "avc_nosound" -> "h264_nosound",
//   "avi_avc_mp3_innotab2" -> "avi_h264_mp3_innotab2" (H.264 and AVC are one codec),
//   "divx_copy_backup" -> "divx5_copy", "xvid_copy_backup" -> "xvid_copy" (the DVD backup
//   profiles keep the disc's own audio track).
// Every other code stands for itself.
QString ResolvedFormatCode(const QString& deviceCode);

// The rows as the data lists them (before sorting).
QList<FormatRow> BuiltInFormatRows();

// The exchange sort of the table: for each position i and each later j, rows i and j swap
// when code i compares greater than code j, by the user locale's case-insensitive collation.
void SortFormatRows(QList<FormatRow>& rows);

// `codecgrid`: the format rows sorted by code. Built once at start-up, never changed. The
// `codec` selector lists the codes in this order, so selector index and row index agree.
class FormatTable {
public:
    void load();

    const QList<FormatRow>& rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    // The first row whose code equals `code` exactly (case-sensitive), -1 when none.
    int indexOf(const QString& code) const;
    const FormatRow* find(const QString& code) const;
    QStringList codes() const;

private:
    QList<FormatRow> m_rows;
};

} // namespace kestrova
