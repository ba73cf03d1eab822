#pragma once

namespace kestrova {

// The text of catalogue/formats.tsv, compiled into the program: comment lines starting with
// "#", then one row a line: code TAB engine TAB template TAB extension.
extern const char* const FormatData;

} // namespace kestrova
