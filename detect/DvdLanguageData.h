#pragma once

namespace kestrova {

// The text of detect/dvd-languages.tsv, compiled in (UTF-8).
extern const char* const DvdLanguageData;

} // namespace kestrova
