#pragma once

namespace kestrova {

// The text of convert/colour-tags.tsv, compiled into the program: comment lines starting with
// "#", then one row a line: kind TAB name TAB tags it must carry TAB the codec's own values.
extern const char* const ColourTagData;

} // namespace kestrova
