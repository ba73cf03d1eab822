/*
 * Loads the output formats from the compiled-in TSV text and looks rows up by code. load keeps
 * only well-formed lines and sorts them by code, and every lookup reads that sorted list.
 * ResolvedFormatCode maps device-catalogue codes to the codes used here.
 */
#include "catalogue/FormatTable.h"

#include "catalogue/FormatData.h"

#include <QCollator>
#include <QHash>

namespace kestrova {

QString ResolvedFormatCode(const QString& deviceCode)
{
    static const QHash<QString, QString> aliases{
        {QStringLiteral("avc_psp"), QStringLiteral("h264_psp")},
        {QStringLiteral("avc_nosound"), QStringLiteral("h264_nosound")},
        {QStringLiteral("avi_avc_mp3_innotab2"), QStringLiteral("avi_h264_mp3_innotab2")},
        {QStringLiteral("divx_copy_backup"), QStringLiteral("divx5_copy")},
        {QStringLiteral("xvid_copy_backup"), QStringLiteral("xvid_copy")},
    };
    // A code with no alias comes back unchanged. The mapping is one step and is not chained.
    return aliases.value(deviceCode, deviceCode);
}

const QString& FormatRow::cell(int column) const
{
    // Any column other than the first three, out-of-range ones included, yields the extension.
    switch (column) {
    case Code:
        return code;
    case Engine:
        return engine;
    case Template:
        return templ;
    default:
        return extension;
    }
}

QList<FormatRow> BuiltInFormatRows()
{
    QList<FormatRow> rows;
    const QStringList lines = QString::fromUtf8(FormatData).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        // Lines with the wrong cell count are dropped without any report, and cells are not
        // trimmed.
        if (cells.size() != FormatRow::ColumnCount) continue;
        rows.append({cells[0], cells[1], cells[2], cells[3]});
    }
    return rows;
}

void SortFormatRows(QList<FormatRow>& rows)
{
    QCollator collator; // the user's locale
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // After pass i, rows[i] holds the smallest remaining code. The sort is not stable: equal codes
    // B1, B2 followed by A end as A, B2, B1.
    for (qsizetype i = 0; i + 1 < rows.size(); ++i)
        for (qsizetype j = i + 1; j < rows.size(); ++j)
            if (collator.compare(rows[i].code, rows[j].code) > 0) rows.swapItemsAt(i, j);
}

void FormatTable::load()
{
    m_rows = BuiltInFormatRows();
    SortFormatRows(m_rows);
}

int FormatTable::indexOf(const QString& code) const
{
    // A linear, exact, case-sensitive search in which the first match wins; -1 means no match.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].code == code) return i;
    return -1;
}

const FormatRow* FormatTable::find(const QString& code) const
{
    const int i = indexOf(code);
    // The pointer refers into m_rows and lasts until the next load.
    return i < 0 ? nullptr : &m_rows[i];
}

QStringList FormatTable::codes() const
{
    QStringList codes;
    codes.reserve(m_rows.size());
    for (const FormatRow& row : m_rows)
        codes << row.code;
    return codes;
}

} // namespace kestrova
