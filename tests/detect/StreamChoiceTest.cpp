/*
 * Checks the language table and the stream-choice helpers against fixed inputs and expected
 * outputs. The language test pins the combo box items, name lookup and how codes of every form
 * become two-letter table keys. ChoiceTextsOfEveryLineForm maps each track-line form to the text
 * shown as a choice. DefaultChoices fills only the stream cells of a queue row through Row and
 * sets preferences through Audio, then runs ApplyStreamDefaults and reads seven result cells back.
 * The last test builds StreamPreferences from Options.
 */
#include "detect/StreamChoice.h"
#include "base/LanguageNames.h"
#include "detect/QueueRow.h"
#include "settings/Options.h"

#include <gtest/gtest.h>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kestrova {
namespace {

TEST(LanguageNamesTest, TableBoxesAndCodes)
{
    const QStringList items = LanguageBoxItems();
    // The box must list exactly 136 entries, so adding or dropping a language means updating this
    // count.
    EXPECT_EQ(items.size(), 136);
    // DefaultLanguageBoxIndex has to land on English, the item each language box shows by default
    // in the options test below.
    EXPECT_EQ(items.at(DefaultLanguageBoxIndex), "EN (English)");
    QStringList sorted = items;
    sorted.sort();
    // The items must already come sorted by text; comparing with a sorted copy catches an entry
    // inserted out of order.
    EXPECT_EQ(items, sorted);
    // Aliases such as GE still resolve to a name (see below) but must not appear as box entries,
    // so each language is offered once, under its table key.
    for (const char* alias : {"GE (German)", "JP (Japanese)", "DU (Dutch)"})
        EXPECT_FALSE(items.contains(QLatin1String(alias))) << alias;
    EXPECT_EQ(LanguageName("te"), "Tegulu");
    EXPECT_EQ(LanguageName("GE"), "German");
    // An unknown key gives back the key upper-cased rather than an empty name.
    EXPECT_EQ(LanguageName("xx"), "XX");

    // Codes of every form name the table's language; two letters of a three-letter code
    // name another language ("es" of "est" is Spanish).
    const std::pair<const char*, const char*> keys[] = {
        {"en", "EN"},  {" En ", "EN"}, {"eng", "EN"}, {"est", "ET"}, {"spa", "ES"}, {"swe", "SV"},
        {"lav", "LV"}, {"slk", "SK"},  {"slo", "SK"}, {"rum", "RO"}, {"ron", "RO"}, {"geo", "KA"},
        {"kat", "KA"}, {"ger", "DE"},  {"deu", "DE"}, {"GE", "DE"},  {"por", "PT"}, {"pol", "PL"},
        {"baq", "EU"}, {"eus", "EU"},  {"cze", "CS"}, {"ces", "CS"}, {"he", "IW"},  {"heb", "IW"},
        {"iw", "IW"},  {"und", ""},    {"xxx", ""},   {"", ""},      {"e1", ""},    {"english", ""},
    };
    // Case and surrounding spaces are ignored (" En " gives EN), and three-letter codes are
    // matched whole, so "est" gives ET and not the ES of its first two letters; "und", unknown
    // codes, empty text, digits and full names give an empty key.
    for (const auto& [code, key] : keys)
        EXPECT_EQ(LanguageKey(QLatin1String(code)), QLatin1String(key)) << code;
    // Three-letter codes resolve to a name here too, while an unresolved code such as "und" comes
    // back upper-cased.
    EXPECT_EQ(LanguageNameOfCode("est"), "Estonian");
    EXPECT_EQ(LanguageNameOfCode("und"), "UND");
    // A box item is turned back into its two-letter key, the part before the space.
    EXPECT_EQ(LanguageBoxCode("ES (Spanish)"), "ES");
}

TEST(StreamChoiceTest, ChoiceTextsOfEveryLineForm)
{
    // Worked example for the demuxer forms: in the first lavf line, "-aid 0" gives the leading 0,
    // the trailing name English goes in parentheses, then the code eng and the codec upper-cased
    // as AAC; with "und" or no code only the codec is left, in parentheses.
    const std::pair<const char*, const char*> cases[] = {
        // DVD lines as the player prints them for an authored DVD.
        {"audio stream: 0 format: ac3 (stereo) language: en aid: 128.", "128 English"},
        {"audio stream: 0 format: ac3 (5.1) language: en aid: 128.", "128 English"},
        {"audio stream: 1 format: ac3 (stereo) language: fr aid: 129.", "129 French"},
        {"subtitle ( sid ): 0 language: en", "0 English"},
        {"subtitle ( sid ): 1 language: xx", "1 XX"},
        // "ID_AID_" / "ID_SID_" remainders, two- and three-letter codes.
        {"1_LANG=eng", "1 English"},
        {"0_LANG=est", "0 Estonian"},
        {"1_LANG=spa", "1 Spanish"},
        {"0_LANG=swe", "0 Swedish"},
        {"0_LANG=geo", "0 Georgian"},
        {"0_LANG=en", "0 English"},
        {"0_LANG=und", "0 UND"},
        // Demuxer track lines: the player's, the probe's and the Matroska reader's.
        {"[lavf] stream 1: audio (aac), -aid 0, -alang eng, English", "0 (English)engAAC"},
        {"[lavf] stream 2: audio (aac), -aid 1, -alang spa", "1 (spa)AAC"},
        {"[lavf] stream 1: audio (aac), -aid 0, -alang und", "0 (AAC)"},
        {"[lavf] stream 1: audio (aac), -aid 0", "0 (AAC)"},
        {"[lavf] stream 1: audio (dca), -aid 0, -alang eng", "0 (eng)DCA(DCA)"},
        {"[mkv] Track ID 2: audio (A_AC3) \"English\", -aid 0, -alang eng", "0 (English)engA_AC3"},
        {"[mkv] Track ID 3: audio (A_AAC) \"Commentary\", -aid 1", "1 (Commentary)A_AAC"},
        {"[mkv] Track ID 4: subtitles (S_TEXT/UTF8), -sid 0, -slang eng", "0 (eng)(S_TEXT/UTF8)"},
        // Side-car files and what names nothing.
        {"SRT File:/v/my subs.srt", "SRT File:/v/my subs.srt"},
        {"????", ""},
    };
    // The input line is attached to each failure so a failing case names itself.
    for (const auto& [line, text] : cases)
        EXPECT_EQ(StreamChoiceText(QLatin1String(line)), QLatin1String(text)) << line;
}

// A queue row with the stream lists; the other cells empty.
QStringList Row(const QStringList& audio, const QStringList& subtitles = {})
{
    // Every other cell stays empty, so only the stream cells can steer ApplyStreamDefaults.
    QStringList row(Q::ColumnCount);
    // Several streams go into one cell, one per line, separated by CR LF.
    row[Q::AudioTracks] = audio.join(QStringLiteral("\r\n"));
    row[Q::SubtitleTracks] = subtitles.join(QStringLiteral("\r\n"));
    return row;
}

StreamPreferences Audio(const QString& first, const QString& second)
{
    // Default audio is on, with the two audio languages in order of preference; both subtitle
    // languages are fixed to EN so that only the audio varies between cases.
    StreamPreferences p;
    p.defaultAudio = true;
    p.audio1 = first;
    p.audio2 = second;
    p.subtitle1 = QStringLiteral("EN");
    p.subtitle2 = QStringLiteral("EN");
    return p;
}

TEST(StreamChoiceTest, DefaultChoices)
{
    const QStringList dvd = {"audio stream: 0 format: ac3 (stereo) language: en aid: 128.",
                             "audio stream: 1 format: ac3 (stereo) language: fr aid: 129."};
    const QStringList subtitles = {"subtitle ( sid ): 0 language: fr",
                                   "subtitle ( sid ): 1 language: en"};
    // With subtitlesWithoutAudio set, subtitles are switched on when the first audio language is
    // missing; germanEnglishNoGate is the same preference without that option.
    StreamPreferences germanEnglish = Audio("DE", "EN");
    germanEnglish.subtitlesWithoutAudio = true;
    StreamPreferences germanEnglishNoGate = Audio("DE", "EN");
    // Nothing set: the cases show the first stream, or a multichannel one, being chosen and no
    // default mark written.
    StreamPreferences firstStream;
    StreamPreferences always;
    always.alwaysSubtitles = true;
    always.subtitle1 = QStringLiteral("EN");
    StreamPreferences subtitleSelection = Audio("EN", "EN");
    subtitleSelection.defaultSubtitles = true;
    // These copies add subtitlesInPreferredLanguage; burnGerman then asks for DE, which the
    // French/English subtitle list lacks, so the first subtitle, French, is chosen but not
    // switched on.
    StreamPreferences burnEnglish = subtitleSelection;
    burnEnglish.subtitlesInPreferredLanguage = true;
    StreamPreferences burnGerman = burnEnglish;
    burnGerman.subtitle1 = burnGerman.subtitle2 = QStringLiteral("DE");

    struct Case {
        const char* name;
        QStringList row;
        StreamPreferences preferences;
        // Columns 26, 27, 55, 29, 30, 31, 56.
        QStringList expected;
    };
    // Worked case two: DE is missing and EN is stream 0, so the choice is "1 English" at index 0
    // with mark NO; because the first preference was missing and the option is set, subtitles go
    // on with English, entry 1 of the subtitle list.
    const Case cases[] = {
        {"DVD, French then English",
         Row(dvd),
         Audio("FR", "EN"),
         {"129 French", "1", "YES", "NO", "", "", ""}},
        {"second preference, subtitles for the missing first one",
         Row({"1_LANG=eng"}, subtitles),
         germanEnglish,
         {"1 English", "0", "NO", "YES", "1 English", "1", ""}},
        {"first language missing without the option: no subtitles",
         Row({"1_LANG=eng"}, subtitles),
         germanEnglishNoGate,
         {"1 English", "0", "NO", "NO", "", "", ""}},
        {"no subtitle stream to switch on",
         Row({"1_LANG=eng"}),
         germanEnglish,
         {"1 English", "0", "NO", "NO", "", "", ""}},
        {"MP4 three-letter codes: Spanish, not Estonian",
         Row({"0_LANG=est", "1_LANG=spa"}),
         Audio("ES", "EN"),
         {"1 Spanish", "1", "YES", "NO", "", "", ""}},
        {"Matroska track lines, second preference",
         Row({"[lavf] stream 1: audio (aac), -aid 0, -alang ger",
              "[lavf] stream 2: audio (aac), -aid 1, -alang eng"}),
         Audio("ES", "EN"),
         {"1 (eng)AAC", "1", "NO", "NO", "", "", ""}},
        {"Matroska line with a name",
         Row({"[lavf] stream 1: audio (aac), -aid 0, -alang swe",
              "[lavf] stream 2: audio (aac), -aid 1, -alang eng, English"}),
         Audio("EN", "SV"),
         {"1 (English)engAAC", "1", "YES", "NO", "", "", ""}},
        {"an empty code matches nothing",
         Row({"0_LANG=", "1_LANG=eng"}),
         Audio("EN", "EN"),
         {"1 English", "1", "YES", "NO", "", "", ""}},
        {"no preference found: the first stream",
         Row({"0_LANG=est", "1_LANG=swe"}),
         Audio("ES", "EN"),
         {"0 Estonian", "0", "NO", "NO", "", "", ""}},
        {"first stream: the multichannel one",
         Row({dvd[0], "audio stream: 1 format: ac3 (5.1) language: de aid: 129."}),
         firstStream,
         {"129 German", "1", "", "NO", "", "", ""}},
        {"first stream: the first",
         Row(dvd),
         firstStream,
         {"128 English", "0", "", "NO", "", "", ""}},
        {"always subtitles",
         Row(dvd, subtitles),
         always,
         {"128 English", "0", "", "YES", "1 English", "1", ""}},
        {"always subtitles, none there",
         Row(dvd),
         always,
         {"128 English", "0", "", "NO", "", "", ""}},
        {"default subtitle selection chooses, not switches on",
         Row(dvd, subtitles),
         subtitleSelection,
         {"128 English", "0", "YES", "NO", "1 English", "1", "NO"}},
        {"a run's subtitle language found",
         Row(dvd, subtitles),
         burnEnglish,
         {"128 English", "0", "YES", "YES", "1 English", "1", "NO"}},
        {"a run's subtitle language missing",
         Row(dvd, subtitles),
         burnGerman,
         {"128 English", "0", "YES", "NO", "0 French", "0", "NO"}},
    };
    for (const Case& c : cases) {
        QStringList row = c.row;
        // The row is changed in place; the seven cells are then read back in the order of
        // expected.
        ApplyStreamDefaults(row, c.preferences);
        const QStringList got = {row[Q::AudioChoice],        row[Q::AudioIndex],
                                 row[Q::DefaultAudioMark],   row[Q::SubtitlesOn],
                                 row[Q::SubtitleChoice],     row[Q::SubtitleIndex],
                                 row[Q::DefaultSubtitleMark]};
        EXPECT_EQ(got, c.expected) << c.name;
    }

    // The first-stream choice keeps a choice already made.
    QStringList chosen = Row(dvd);
    chosen[Q::AudioChoice] = QStringLiteral("129 French");
    chosen[Q::AudioIndex] = QStringLiteral("1");
    // Without a choice already present, the first-stream rule would give "128 English", as in the
    // case above.
    ApplyStreamDefaults(chosen, firstStream);
    EXPECT_EQ(chosen[Q::AudioChoice], "129 French");
    // A short row is left alone.
    QStringList shortRow{QStringLiteral("x")};
    // A row shorter than the column count is neither indexed nor grown.
    ApplyStreamDefaults(shortRow, always);
    EXPECT_EQ(shortRow.size(), 1);
}

TEST(StreamChoiceTest, PreferencesFromTheLanguageOptions)
{
    Options options;
    // Defaults first: the checkbox is off and all four language boxes show English.
    EXPECT_FALSE(options.checked("checkbox4"));
    for (const char* box : {"combobox4", "combobox5", "combobox6", "combobox7"})
        EXPECT_EQ(options.choiceText(box), "EN (English)") << box;
    options.setChecked("checkbox4", true);
    options.setChecked("checkbox7", true);
    options.setIndex("combobox4", options.indexOf("combobox4", "ES (Spanish)"));
    // checkbox4 turns into defaultAudio, checkbox7 into subtitlesWithoutAudio, and combobox4's
    // item into its code ES; the untouched second audio language stays EN.
    const StreamPreferences p = StreamPreferences::fromOptions(options);
    EXPECT_TRUE(p.defaultAudio);
    EXPECT_TRUE(p.subtitlesWithoutAudio);
    EXPECT_FALSE(p.alwaysSubtitles);
    EXPECT_EQ(p.audio1, "ES");
    EXPECT_EQ(p.audio2, "EN");
    // The caption text from the definition table is compared character for character.
    EXPECT_EQ(Options::definition("nosubx2")->caption, std::string("No Subtites"));
}

} // namespace
} // namespace kestrova
