/*
 * Turns the stream lines that identification leaves in a queue row into choice texts and language
 * codes, and picks a row's default audio and subtitle streams. StreamChoiceText and
 * StreamLanguageCode both sort a line with KindOf and take it apart with the same per-kind
 * readers, so a line's shown text and its code come from one parse. ApplyStreamDefaults splits the
 * row's stream cells into lines and matches their codes against StreamPreferences, which
 * fromOptions builds from the options. It then writes back into the row the chosen text, that
 * line's position in the list and the YES/NO marks.
 */
#include "detect/StreamChoice.h"

#include "base/LanguageNames.h"
#include "detect/QueueRow.h"
#include "settings/Options.h"

namespace kestrova {

namespace {

const QString Yes = QStringLiteral("YES");
const QString No = QStringLiteral("NO");

bool Has(const QString& text, const char* part, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return text.contains(QLatin1String(part), cs);
}

// Removes only the first occurrence, so the readers below can chain it to strip one separator or
// option name at a time.
QString RemoveFirst(QString text, const QString& part)
{
    const qsizetype at = text.indexOf(part);
    if (at >= 0) text.remove(at, part.size());
    return text;
}

// The text from the first `part` on; the whole text when it has none.
QString From(const QString& text, const QString& part)
{
    const qsizetype at = text.indexOf(part);
    return at < 0 ? text : text.mid(at);
}

// The text after the first `part`; the whole text when it has none.
QString After(const QString& text, const QString& part)
{
    const qsizetype at = text.indexOf(part);
    return at < 0 ? text : text.mid(at + part.size());
}

// The text up to and including the first `part`; the whole text when it has none.
QString UpToAndIncluding(const QString& text, const QString& part)
{
    const qsizetype at = text.indexOf(part);
    return at < 0 ? text : text.left(at + part.size());
}

// A language that stands for none: the placeholder the identify log puts in, and ISO 639's
// "undetermined".
bool NoLanguage(const QString& code)
{
    return code == QLatin1String("xxx") || code == QLatin1String("und");
}

// The parts of a demuxer track line ("-aid"/"-sid" lines).
struct TrackParts {
    QString id, name, language, codec;
};

TrackParts ReadTrackLine(QString s, bool audio)
{
    const QString idOption = audio ? QStringLiteral("-aid") : QStringLiteral("-sid");
    const QString languageOption = audio ? QStringLiteral("-alang") : QStringLiteral("-slang");
    const QString placeholder = QStringLiteral(", ") + languageOption + QStringLiteral(" xxx");
    const QString prefix = audio ? QStringLiteral("-a") : QStringLiteral("-s");
    const QString comma = QStringLiteral(",");
    const QString quote = QStringLiteral("\"");
    TrackParts parts;
    // A line without a language option gets ", -alang xxx" (or "-slang") appended, so the language
    // read below is the placeholder that NoLanguage later blanks.
    if (!s.contains(languageOption)) s += placeholder;
    if (audio) {
        // The audio codec is the text inside the first parentheses without them, while the
        // subtitle codec keeps its parentheses; both are upper-cased, so "(aac)" gives "AAC" for
        // audio and "(AAC)" for a subtitle line.
        parts.codec = After(s.left(s.indexOf(QLatin1Char(')'))), QStringLiteral("("));
        parts.codec = parts.codec.trimmed().toUpper();
    } else {
        parts.codec = From(UpToAndIncluding(s, QStringLiteral(")")), QStringLiteral("("));
        parts.codec = parts.codec.trimmed().toUpper();
    }
    // With a quote in the line, reading starts after the first quote and the name is the text up
    // to the next quote, less a comma and the language option; without a quote, reading starts at
    // the id option.
    QString r = s.contains(quote) ? After(s, quote).trimmed() : From(s, idOption).trimmed();
    if (r.contains(quote)) {
        QString name = UpToAndIncluding(r, quote).trimmed();
        name = RemoveFirst(RemoveFirst(RemoveFirst(name, quote), comma), languageOption);
        parts.name = name.trimmed();
    }
    // Id and language are read from the first "-a" or "-s" on: the language is everything after
    // the first comma less the option name, the id everything before that comma less the id
    // option. For "-aid 0, -alang eng, English" this gives language "eng, English" and id "0", and
    // the split below makes them "eng" and "English".
    r = From(r, prefix).trimmed();
    parts.language = RemoveFirst(RemoveFirst(From(r, comma), comma), languageOption).trimmed();
    parts.id = RemoveFirst(RemoveFirst(UpToAndIncluding(r, comma), comma), idOption).trimmed();
    // The demuxer's own lines name the stream after the code: "-alang eng, English".
    if (parts.name.isEmpty() && parts.language.contains(comma)) {
        parts.name = After(parts.language, comma).trimmed();
        parts.language = parts.language.left(parts.language.indexOf(comma)).trimmed();
    }
    return parts;
}

// Joins the parts with nothing between the closing parenthesis, the language and the codec: id
// "0", name "English", language "eng" and codec "AAC" give "0 (English)engAAC". With neither
// language nor name, the codec goes inside the parentheses. A placeholder language, or a name that
// is one, leaves the language out.
QString TrackChoice(const TrackParts& p)
{
    QString language = p.language;
    if (NoLanguage(language) || NoLanguage(p.name)) language = QStringLiteral(" ");
    const bool hasLanguage = !language.trimmed().isEmpty();
    const bool hasName = !p.name.trimmed().isEmpty();
    if (hasLanguage && hasName)
        return p.id + QStringLiteral(" (") + p.name + QLatin1Char(')') + language + p.codec;
    if (hasLanguage) return p.id + QStringLiteral(" (") + language + QLatin1Char(')') + p.codec;
    if (hasName) return p.id + QStringLiteral(" (") + p.name + QLatin1Char(')') + p.codec;
    return p.id + QStringLiteral(" (") + p.codec + QLatin1Char(')');
}

enum class LineKind { AudioTrack, SubtitleTrack, DvdAudio, DvdSubtitle, SideCar, Other };

// Order decides. A line with "]" and "-aid" is an audio track before any other test, and a "]"
// line with "-sid" is a subtitle track, so a demuxer subtitle line containing "subtitle" never
// reaches the DVD tests. Every test is case-sensitive.
LineKind KindOf(const QString& line)
{
    const QString spaced = QLatin1Char(' ') + line;
    if (Has(spaced, "]") && Has(spaced, "-aid")) return LineKind::AudioTrack;
    if (Has(spaced, "]") && Has(spaced, "-sid")) return LineKind::SubtitleTrack;
    if (Has(spaced, "audio stream")) return LineKind::DvdAudio;
    if (Has(spaced, "subtitle")) return LineKind::DvdSubtitle;
    if (Has(line, "SRT File") || Has(line, "SUB File")) return LineKind::SideCar;
    return LineKind::Other;
}

// "audio stream: 0 format: ac3 (5.1) language: en aid: 128.": the id and the code.
std::pair<QString, QString> DvdAudio(const QString& line)
{
    // For the example, "language: en aid: 128." becomes "   en  128" once the labels and dots are
    // gone. The id is the last four characters trimmed ("128") and the code is the rest ("en").
    QString t = From(line, QStringLiteral("language:")).trimmed();
    t = RemoveFirst(t, QStringLiteral("aid:"));
    t.replace(QLatin1String("language:"), QLatin1String("  "));
    t.remove(QLatin1Char('.'));
    const QString id = t.right(4).trimmed();
    const QString code = RemoveFirst(t, id).trimmed();
    return {id, code};
}

// "subtitle ( sid ): 0 language: en": the id and the code.
std::pair<QString, QString> DvdSubtitle(const QString& line)
{
    // The id comes from the first two characters and the code from the last three: "0 language:
    // en" becomes "0   en", giving "0" and "en".
    QString t = After(line, QStringLiteral("):")).trimmed();
    t.replace(QLatin1String("language:"), QLatin1String("  "));
    t.remove(QLatin1Char('.'));
    return {t.left(2).trimmed(), t.right(3).trimmed()};
}

// "1_LANG=eng": "1 ENG" and the code "ENG"; the code is empty for a line without "_LANG=".
std::pair<QString, QString> LanguageRemainder(const QString& line)
{
    QString text = line;
    text.replace(QLatin1String("_LANG="), QLatin1String(" "));
    text = text.toUpper();
    if (!Has(line, "_LANG=")) return {text, {}};
    return {text, After(line, QStringLiteral("_LANG=")).trimmed()};
}

} // namespace

QString StreamChoiceText(const QString& line)
{
    // 1. The multichannel marker, for demuxer audio track lines only.
    const QString spaced = QLatin1Char(' ') + line;
    const QString lower = spaced.toLower();
    QString marker;
    // Later tests win, so a line with both "5.1" and "dca" gets "(DCA)". Only "a_dts" is matched
    // case-insensitively, so "A_DTS" gives "(ADTS)". A line without "-aid" in any case gets no
    // marker, and the marker is appended to whatever text the line gives, even an emptied one.
    if (Has(spaced, "5.1")) marker = QStringLiteral("(5.1)");
    if (Has(spaced, "dts")) marker = QStringLiteral("(DTS)");
    if (Has(spaced, "dca")) marker = QStringLiteral("(DCA)");
    if (Has(lower, "a_dts")) marker = QStringLiteral("(ADTS)");
    if (!Has(lower, "-aid")) marker.clear();

    QString result;
    switch (KindOf(line)) {
    case LineKind::AudioTrack:
        result = TrackChoice(ReadTrackLine(line, true));
        break;
    case LineKind::SubtitleTrack:
        result = TrackChoice(ReadTrackLine(line, false));
        break;
    case LineKind::DvdAudio: {
        const auto [id, code] = DvdAudio(line);
        result = id + QLatin1Char(' ') + LanguageNameOfCode(code);
        break;
    }
    case LineKind::DvdSubtitle: {
        const auto [id, code] = DvdSubtitle(line);
        result = id + QLatin1Char(' ') + LanguageNameOfCode(code);
        break;
    }
    case LineKind::SideCar:
        result = line;
        break;
    case LineKind::Other: {
        auto [text, code] = LanguageRemainder(line);
        if (!code.isEmpty()) {
            // The text has been upper-cased, so the code is searched upper-cased from the end and
            // replaced by its language name: "1_LANG=eng" becomes "1 ENG", then "1 English".
            const qsizetype at = text.lastIndexOf(code.toUpper());
            if (at >= 0) text.replace(at, code.size(), LanguageNameOfCode(code));
        }
        result = text;
        break;
    }
    }
    result = RemoveFirst(result, QStringLiteral("ID_AUDIO_ID"));
    if (result.trimmed() == QLatin1String("????")) result.clear();
    return result + marker;
}

QString StreamLanguageCode(const QString& line)
{
    // Reads the code with the same readers as StreamChoiceText. A track line without a language
    // option therefore yields the placeholder "xxx", which, like "und", comes back empty.
    QString code;
    switch (KindOf(line)) {
    case LineKind::AudioTrack:
        code = ReadTrackLine(line, true).language;
        break;
    case LineKind::SubtitleTrack:
        code = ReadTrackLine(line, false).language;
        break;
    case LineKind::DvdAudio:
        code = DvdAudio(line).second;
        break;
    case LineKind::DvdSubtitle:
        code = DvdSubtitle(line).second;
        break;
    case LineKind::SideCar:
        break;
    case LineKind::Other:
        code = LanguageRemainder(line).second;
        break;
    }
    return NoLanguage(code) ? QString() : code;
}

StreamPreferences StreamPreferences::fromOptions(const Options& options)
{
    // Each language box's text goes through LanguageBoxCode, so the preferences hold codes rather
    // than the texts the boxes show.
    StreamPreferences p;
    p.defaultAudio = options.checked(QStringLiteral("checkbox4"));
    p.defaultSubtitles = options.checked(QStringLiteral("checkbox5"));
    p.subtitlesWithoutAudio = options.checked(QStringLiteral("checkbox7"));
    p.alwaysSubtitles = options.checked(QStringLiteral("checkbox8y"));
    p.audio1 = LanguageBoxCode(options.choiceText(QStringLiteral("combobox4")));
    p.audio2 = LanguageBoxCode(options.choiceText(QStringLiteral("combobox5")));
    p.subtitle1 = LanguageBoxCode(options.choiceText(QStringLiteral("combobox6")));
    p.subtitle2 = LanguageBoxCode(options.choiceText(QStringLiteral("combobox7")));
    return p;
}

namespace {

// The lines of a stream list cell (CR LF or LF), empty lines left out.
QStringList StreamLines(const QString& list)
{
    QStringList lines;
    for (QString line : list.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (!line.trimmed().isEmpty()) lines << line;
    }
    return lines;
}

// The first-stream choice: the first multichannel line, else the first.
void FirstStreamChoice(QStringList& row)
{
    // Leaves the row alone when it has no audio list or already has a chosen audio stream, so an
    // earlier choice survives. The "dca"/"5.1" test is case-sensitive. The stored index is the
    // line's position in the list, not the engine's id: lines "aac" then "ac3 5.1" give index 1.
    if (row[Q::AudioTracks].isEmpty() || !row[Q::AudioChoice].trimmed().isEmpty()) return;
    const QStringList lines = StreamLines(row[Q::AudioTracks]);
    if (lines.isEmpty()) return;
    int index = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (Has(trimmed, "dca") || Has(trimmed, "5.1")) {
            index = i;
            break;
        }
    }
    row[Q::AudioChoice] = StreamChoiceText(lines[index]).trimmed();
    row[Q::AudioIndex] = QString::number(index);
}

// What a language-preferred choice found.
struct PreferredChoice {
    bool chosen = false;  // the list had a stream to choose
    bool first = false;   // a stream in the first preferred language
    bool matched = false; // a stream in one of the preferred languages
};

// Takes the first stream in the first language, else the first in the second, else stream 0, and
// overwrites the text and index cells even when a choice is already set. Keys fre, eng, ger with
// first ger and second eng give index 2, with first and matched true. An empty list writes nothing
// and returns chosen false. A preference with an empty key never matches, since streams with empty
// keys are skipped.
PreferredChoice LanguageChoice(QStringList& row, int listColumn, int textColumn, int indexColumn,
                               const QString& first, const QString& second)
{
    PreferredChoice found;
    const QStringList lines = StreamLines(row[listColumn]);
    if (lines.isEmpty()) return found;
    const QString firstKey = LanguageKey(first);
    const QString secondKey = LanguageKey(second);
    int p1 = -1, p2 = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString key = LanguageKey(StreamLanguageCode(lines[i]));
        if (key.isEmpty()) continue; // a stream without a language matches no preference
        if (p1 < 0 && key == firstKey) p1 = i;
        if (p2 < 0 && key == secondKey) p2 = i;
    }
    const int index = p1 >= 0 ? p1 : p2 >= 0 ? p2 : 0;
    row[textColumn] = StreamChoiceText(lines[index]).trimmed();
    row[indexColumn] = QString::number(index);
    found.chosen = true;
    found.first = p1 >= 0;
    found.matched = p1 >= 0 || p2 >= 0;
    return found;
}

} // namespace

void ApplyStreamDefaults(QStringList& row, const StreamPreferences& p)
{
    // A row shorter than the column count is left untouched, since the column indexes below would
    // run past its end.
    if (row.size() < Q::ColumnCount) return;
    // Each call reruns the subtitle choice and rewrites the same subtitle cells with the same
    // result, so steps 3 and 4 may call it again after step 2. It also writes those cells when
    // default subtitle selection is off.
    auto subtitleChoice = [&row, &p] {
        return LanguageChoice(row, Q::SubtitleTracks, Q::SubtitleChoice, Q::SubtitleIndex,
                              p.subtitle1, p.subtitle2);
    };
    // 1. Audio.
    if (p.defaultAudio) {
        const PreferredChoice audio =
            LanguageChoice(row, Q::AudioTracks, Q::AudioChoice, Q::AudioIndex, p.audio1, p.audio2);
        // The mark is YES only when a stream in the first preferred audio language exists; a match
        // on the second language alone still gives NO, which step 3 reads as a missing first
        // language.
        row[Q::DefaultAudioMark] = audio.first ? Yes : No;
    } else {
        // This branch leaves the default-audio mark as the row had it, so step 3 reads that
        // earlier value.
        FirstStreamChoice(row);
    }
    // 2. The subtitle stream in the preferred language, not yet switched on.
    bool subtitlesOn = false;
    if (p.defaultSubtitles) {
        const PreferredChoice subtitle = subtitleChoice();
        row[Q::DefaultSubtitleMark] = No;
        // The subtitle mark is always NO here. Subtitles go on in this step only when
        // subtitlesInPreferredLanguage is set.
        if (p.subtitlesInPreferredLanguage && subtitle.matched) subtitlesOn = true;
    }
    // 3. Subtitles stand in for a missing first audio language, when the option asks.
    if (row[Q::DefaultAudioMark] == No && p.subtitlesWithoutAudio && subtitleChoice().chosen)
        subtitlesOn = true;
    // 4.
    if (p.alwaysSubtitles && subtitleChoice().chosen) subtitlesOn = true;
    // Because of the && order, the subtitle choice in steps 3 and 4 runs only once the earlier
    // conditions hold. A row with no subtitle lines never gets subtitles on.
    row[Q::SubtitlesOn] = subtitlesOn ? Yes : No;
}

} // namespace kestrova
