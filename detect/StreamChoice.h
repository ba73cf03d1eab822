#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

class Options;

// The audio and subtitle stream lines that identification leaves in a queue row (columns 16
// and 17: demuxer track lines, DVD "audio stream:" and "subtitle ( sid )" lines, "ID_AID_" /
// "ID_SID_" remainders such as "1_LANG=eng", side-car entries) turned into choice texts whose
// first word is the engine's stream id, and the default choices of a row.

// The choice text of one stream line: "1_LANG=eng" gives "1 English", "audio stream: 0
// format: ac3 (5.1) language: en aid: 128." gives "128 English", a Matroska track line with
// the name English, "-aid 0" and "-alang eng" gives "0 (English)engA_AC3", "[lavf] stream 1:
// audio (aac), -aid 0, -alang eng, English" gives "0 (English)engAAC", a side-car entry
// stays as it is. Two- and three-letter language codes are both named ("0_LANG=est" gives
// "0 Estonian"); a code that names no language of the table shows as itself, upper-cased.
QString StreamChoiceText(const QString& line);

// The language code a stream line carries ("eng", "en", "est"), empty when it carries none
// (side-car entries, "-alang xxx", a line without a language).
QString StreamLanguageCode(const QString& line);

// What the default choices follow: the language options, or a run's own languages.
struct StreamPreferences {
    bool defaultAudio = false;          // `checkbox4` "Default audio selection:"
    bool defaultSubtitles = false;      // `checkbox5` "Default subtitle selection:"
    bool subtitlesWithoutAudio = false; // `checkbox7` "Only use subtitles when primary..."
    bool alwaysSubtitles = false;       // `checkbox8y` "Always use subtitles when available"
    QString audio1, audio2;             // `combobox4`, `combobox5`: codes ("ES", "eng")
    QString subtitle1, subtitle2;       // `combobox6`, `combobox7`
    // Subtitles are switched on when a subtitle stream of a preferred language was found (the
    // command line's "--subtitle-lang"); no option of the window sets this.
    bool subtitlesInPreferredLanguage = false;

    static StreamPreferences fromOptions(const Options& options);
};

// The default choices of a queue row (73 cells): the chosen audio stream (columns 26, 27 and,
// with default audio selection, 55 "YES"/"NO" for the first preferred language found), the
// chosen subtitle stream (30, 31; 56 "NO" after the default subtitle selection) and whether
// subtitles are burned in (29 "YES"/"NO"). Languages are compared as languages, whatever code
// form the stream and the preference use. Subtitles go on only when a subtitle stream was
// chosen: with `subtitlesWithoutAudio` when the first preferred audio language is missing,
// with `alwaysSubtitles` always. Without default audio selection the first stream that is
// multichannel ("dca", "5.1") or else the first is taken, and only when no audio stream is
// chosen yet.
void ApplyStreamDefaults(QStringList& row, const StreamPreferences& preferences);

} // namespace kestrova
