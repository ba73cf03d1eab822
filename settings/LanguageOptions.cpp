#include "settings/OptionTables.h"

#include "base/LanguageNames.h"

namespace kestrova {

namespace {

using K = OptionKind;

// "Language settings": the default audio and subtitle streams of new queue rows. The other
// subtitle options of that page ("Forced Subtitles only", "UTF Subs", the fonts, ...) sit with
// the rules that read them.
// clang-format off
const QList<OptionDef> kOptions{
    {"checkbox4",  K::Check,  "Default audio selection:", false},
    {"combobox4",  K::Choice, "First audio language:", DefaultLanguageBoxIndex, 0, 0, LanguageBoxItems()},
    {"combobox5",  K::Choice, "Second audio language:", DefaultLanguageBoxIndex, 0, 0, LanguageBoxItems()},
    {"checkbox5",  K::Check,  "Default subtitle selection:", false},
    {"combobox6",  K::Choice, "First subtitle language:", DefaultLanguageBoxIndex, 0, 0, LanguageBoxItems()},
    {"combobox7",  K::Choice, "Second subtitle language:", DefaultLanguageBoxIndex, 0, 0, LanguageBoxItems()},
    {"checkbox7",  K::Check,  "Only use subtitles when primary audio not available", false},
    {"checkbox8y", K::Check,  "Always use subtitles when available", false},
    {"nosubx2",    K::Check,  "No Subtites", false},
};
// clang-format on

} // namespace

const QList<OptionDef>& LanguageOptionDefinitions()
{
    return kOptions;
}

} // namespace kestrova
