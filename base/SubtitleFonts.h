#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

// The subtitle font selector `subtitle_font`: the "*.ttf" files of FontsFolder and its
// sub-folders, listed by file name.
class SubtitleFonts {
public:
    void fill(const QString& fontsFolder);

    const QStringList& files() const { return m_files; }
    int selectedIndex() const { return m_selected; }
    QString selectedFile() const;
    QString pathOf(const QString& fileName) const;

    // Walks the list from first to last and selects every entry whose " " + lower-cased
    // file name contains a wanted text; the last match wins. With a remembered font the
    // wanted text is its lower-cased name; otherwise the `defaults`.
    void select(const QString& rememberedFont, const QStringList& defaults);

    // Wanted texts at the first selection (no remembered font yet).
    static QStringList initialDefaults();
    // Wanted text at the second selection when still no font is remembered.
    static QStringList laterDefaults();

private:
    QStringList m_files;
    QStringList m_paths;
    int m_selected = -1;
};

} // namespace kestrova
