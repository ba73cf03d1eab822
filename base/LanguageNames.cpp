#include "base/LanguageNames.h"

#include <QLocale>

#include <algorithm>
#include <iterator>

namespace kestrova {

namespace {

struct LanguageRow {
    const char* code;
    const char* name;
};

// clang-format off
constexpr LanguageRow kLanguages[] = {
    {"AA", "Afar"}, {"AB", "Abkhazian"}, {"AF", "Afrikaans"}, {"AM", "Amharic"},
    {"AR", "Arabic"}, {"AS", "Assamese"}, {"AY", "Aymara"}, {"AZ", "Azerbaijani"},
    {"BA", "Bashkir"}, {"BE", "Byelorussian"}, {"BG", "Bulgarian"}, {"BH", "Bihari"},
    {"BI", "Bislama"}, {"BN", "Bengali"}, {"BO", "Tibetan"}, {"BR", "Breton"},
    {"CA", "Catalan"}, {"CO", "Corsican"}, {"CS", "Czech"}, {"CY", "Welsh"},
    {"DA", "Danish"}, {"DE", "German"}, {"GE", "German"}, {"DZ", "Bhutani"},
    {"EL", "Greek"}, {"EN", "English"}, {"EO", "Esperanto"}, {"ES", "Spanish"},
    {"ET", "Estonian"}, {"EU", "Basque"}, {"FA", "Persian"}, {"FI", "Finnish"},
    {"FJ", "Fiji"}, {"FO", "Faeroese"}, {"FR", "French"}, {"FY", "Frisian"},
    {"GA", "Irish"}, {"GD", "Gaelic"}, {"GL", "Galician"}, {"GN", "Guarani"},
    {"GU", "Gujarati"}, {"HA", "Hausa"}, {"HI", "Hindi"}, {"HR", "Croatian"},
    {"HU", "Hungarian"}, {"HY", "Armenian"}, {"IA", "Interlingua"}, {"IE", "Interlingue"},
    {"IK", "Inupiak"}, {"IN", "Indonesian"}, {"IS", "Icelandic"}, {"IT", "Italian"},
    {"IW", "Hebrew"}, {"JA", "Japanese"}, {"JP", "Japanese"}, {"JI", "Yiddish"},
    {"JW", "Javanese"}, {"KA", "Georgian"}, {"KK", "Kazakh"}, {"KL", "Greenlandic"},
    {"KM", "Cambodian"}, {"KN", "Kannada"}, {"KO", "Korean"}, {"KS", "Kashmiri"},
    {"KU", "Kurdish"}, {"KY", "Kirghiz"}, {"LA", "Latin"}, {"LN", "Lingala"},
    {"LO", "Laothian"}, {"LT", "Lithuanian"}, {"LV", "Latvian"}, {"MG", "Malagasy"},
    {"MI", "Maori"}, {"MK", "Macedonian"}, {"ML", "Malayalam"}, {"MN", "Mongolian"},
    {"MO", "Moldavian"}, {"MR", "Marathi"}, {"MS", "Malay"}, {"MT", "Maltese"},
    {"MY", "Burmese"}, {"NA", "Nauru"}, {"NE", "Nepali"}, {"NL", "Dutch"},
    {"DU", "Dutch"}, {"NO", "Norwegian"}, {"OC", "Occitan"}, {"OM", "Oromo"},
    {"OR", "Oriya"}, {"PA", "Punjabi"}, {"PL", "Polish"}, {"PS", "Pashto"},
    {"PT", "Portuguese"}, {"QU", "Quechua"}, {"RM", "Rhaeto-Romance"}, {"RN", "Kirundi"},
    {"RO", "Romanian"}, {"RU", "Russian"}, {"RW", "Kinyarwanda"}, {"SA", "Sanskrit"},
    {"SD", "Sindhi"}, {"SG", "Sangro"}, {"SH", "Serbo-Croatian"}, {"SI", "Singhalese"},
    {"SK", "Slovak"}, {"SL", "Slovenian"}, {"SM", "Samoan"}, {"SN", "Shona"},
    {"SO", "Somali"}, {"SQ", "Albanian"}, {"SR", "Serbian"}, {"SS", "Siswati"},
    {"ST", "Sesotho"}, {"SU", "Sudanese"}, {"SV", "Swedish"}, {"SW", "Swahili"},
    {"TA", "Tamil"}, {"TE", "Tegulu"}, {"TG", "Tajik"}, {"TH", "Thai"},
    {"TI", "Tigrinya"}, {"TK", "Turkmen"}, {"TL", "Tagalog"}, {"TN", "Setswana"},
    {"TO", "Tonga"}, {"TR", "Turkish"}, {"TS", "Tsonga"}, {"TT", "Tatar"},
    {"TW", "Twi"}, {"UK", "Ukrainian"}, {"UR", "Urdu"}, {"UZ", "Uzbek"},
    {"VI", "Vietnamese"}, {"VO", "Volapuk"}, {"WO", "Wolof"}, {"XH", "Xhosa"},
    {"YO", "Yoruba"}, {"ZH", "Chinese"}, {"ZU", "Zulu"},
};

// Codes of the table that stand for another row's language, and the current two-letter
// codes (as Qt gives them) of the table's older codes.
constexpr LanguageRow kAliases[] = {
    {"GE", "DE"}, {"JP", "JA"}, {"DU", "NL"},
    {"HE", "IW"}, {"ID", "IN"}, {"YI", "JI"}, {"JV", "JW"},
};
// clang-format on

static_assert(std::size(kLanguages) == 139);

const LanguageRow* Find(const QString& upperCode)
{
    for (const LanguageRow& row : kLanguages)
        if (upperCode == QLatin1String(row.code)) return &row;
    return nullptr;
}

// A two-letter code of the table in its canonical form (aliases resolved), else empty.
QString TableKey(const QString& upperTwoLetters)
{
    QString code = upperTwoLetters;
    for (const LanguageRow& alias : kAliases)
        if (code == QLatin1String(alias.code)) code = QLatin1String(alias.name);
    return Find(code) ? code : QString();
}

bool IsLetters(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
}

} // namespace

QString LanguageName(const QString& code)
{
    const QString upper = code.toUpper();
    const LanguageRow* row = Find(upper);
    return row ? QLatin1String(row->name) : upper;
}

QStringList LanguageBoxItems()
{
    QStringList items;
    for (const LanguageRow& row : kLanguages) {
        const QLatin1String code(row.code);
        if (code == QLatin1String("GE") || code == QLatin1String("JP") ||
            code == QLatin1String("DU"))
            continue;
        items << code + QStringLiteral(" (") + QLatin1String(row.name) + QLatin1Char(')');
    }
    items.sort();
    return items;
}

QString LanguageKey(const QString& code)
{
    const QString trimmed = code.trimmed();
    if (!IsLetters(trimmed)) return {};
    if (trimmed.size() == 2) return TableKey(trimmed.toUpper());
    if (trimmed.size() != 3) return {};
    const QLocale::Language language =
        QLocale::codeToLanguage(trimmed.toLower(), QLocale::ISO639Alpha3);
    if (language == QLocale::AnyLanguage || language == QLocale::C) return {};
    const QString twoLetters = QLocale::languageToCode(language, QLocale::ISO639Part1);
    return twoLetters.size() == 2 ? TableKey(twoLetters.toUpper()) : QString();
}

QString LanguageNameOfCode(const QString& code)
{
    const QString key = LanguageKey(code);
    return key.isEmpty() ? code.trimmed().toUpper() : LanguageName(key);
}

QString LanguageBoxCode(const QString& entry)
{
    const QString trimmed = entry.trimmed();
    return trimmed.left(trimmed.indexOf(QLatin1Char(' ')));
}

} // namespace kestrova
