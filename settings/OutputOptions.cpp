#include "settings/OptionTables.h"

namespace kestrova {

namespace {

using K = OptionKind;

// clang-format off
const QList<OptionDef> kOptions{
    {"videofolder",    K::Check, "(VIDEO) Use source folder as output folder", false},
    {"videostructure", K::Check, "(VIDEO) Keep folder structure", false},
    {"frename",        K::Check, "Check (and rename) if file exists", true},
    {"finuse",         K::Check, "Ignore file-in-use check", false},
    // One character that stands for a blank in output names ("My.Movie" gives "My Movie").
    {"Edit5",          K::Text, "Separator in file names:", QString()},
    // An output that fails its check is removed unless this is on (for looking into it).
    {"keepfailed",     K::Check, "Keep outputs that fail the check", false},
};
// clang-format on

} // namespace

const QList<OptionDef>& OutputOptionDefinitions()
{
    return kOptions;
}

} // namespace kestrova
