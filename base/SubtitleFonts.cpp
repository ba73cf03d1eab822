#include "base/SubtitleFonts.h"

#include <QDirIterator>
#include <QFileInfo>

namespace kestrova {

void SubtitleFonts::fill(const QString& fontsFolder)
{
    QStringList paths;
    QDirIterator it(fontsFolder, {QStringLiteral("*.ttf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    m_paths = paths;
    m_files.clear();
    for (const QString& p : paths)
        m_files << QFileInfo(p).fileName();
    m_selected = -1;
}

QString SubtitleFonts::selectedFile() const
{
    return m_selected >= 0 ? m_files.at(m_selected) : QString();
}

QString SubtitleFonts::pathOf(const QString& fileName) const
{
    const qsizetype i = m_files.indexOf(fileName);
    return i >= 0 && i < m_paths.size() ? m_paths.at(i) : QString();
}

void SubtitleFonts::select(const QString& rememberedFont, const QStringList& defaults)
{
    const QStringList wanted =
        rememberedFont.isEmpty() ? defaults : QStringList{rememberedFont.toLower()};
    for (int i = 0; i < m_files.size(); ++i) {
        const QString text = QLatin1Char(' ') + m_files.at(i).toLower();
        for (const QString& w : wanted)
            if (text.contains(w)) m_selected = i;
    }
}

QStringList SubtitleFonts::initialDefaults()
{
    return {QStringLiteral("arial."), QStringLiteral("georgia."), QStringLiteral("helvetica."),
            QStringLiteral("tahoma.")};
}

QStringList SubtitleFonts::laterDefaults()
{
    return {QStringLiteral("georgia.")};
}

} // namespace kestrova
