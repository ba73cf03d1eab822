#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

// The language names that stream choice texts and the language preference boxes share. The
// table holds 139 rows of an upper-case two-letter code and an English name, three of them
// aliases (GE German, JP Japanese, DU Dutch) and four older codes (IW Hebrew, IN Indonesian,
// JI Yiddish, JW Javanese). The names stand as the table has them ("Tegulu", "Sangro"), so
// that stored choice texts keep their words.

// The name of an upper-cased two-letter code, or the upper-cased code itself when the table
// does not hold it ("xx" gives "XX").
QString LanguageName(const QString& code);

// The entries of the four language boxes: "CODE (Name)" for every row of the table but the
// three aliases, sorted (136 entries; "EN (English)" is entry 24).
QStringList LanguageBoxItems();
constexpr int DefaultLanguageBoxIndex = 24;

// The language of a code as the table's two-letter code: two-letter codes (ISO 639-1, the
// table's aliases and older codes, and the current codes of those: HE, ID, YI, JV) and
// three-letter codes (ISO 639-2, bibliographic and terminology forms: "ger" and "deu", "cze"
// and "ces"). Empty for a code that names no language of the table ("und", "xxx", "").
// Leading and trailing blanks and letter case do not matter.
QString LanguageKey(const QString& code);

// The name of a two- or three-letter code: the table's name of its language, else the
// upper-cased code ("est" gives "Estonian", "und" gives "UND").
QString LanguageNameOfCode(const QString& code);

// The code of a language box entry, "ES (Spanish)" gives "ES"; the text up to its first blank.
QString LanguageBoxCode(const QString& entry);

} // namespace kestrova
