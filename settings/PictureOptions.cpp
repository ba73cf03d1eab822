#include "settings/OptionTables.h"

namespace kestrova {

namespace {

using K = OptionKind;

// clang-format off
const QList<OptionDef> kOptions{
    {"smallscale",     K::Check,  "Enable Minimal Upscaling", true},
    // Two choices of the "Borders" group that change the scaling; the others act through
    // border detection.
    {"radiobutton12",  K::Check,  "Add black bars to fit resolution", false},
    {"radiobutton4x",  K::Check,  "Fullscreen Stretch", false},
    {"rotate1",        K::Check,  "Rotate video 90 degrees clockwise", false},
    {"rotate2",        K::Check,  "Rotate video 180 degrees", false},
    {"rotate3",        K::Check,  "Rotate video 90 degrees counter-clockwise", false},
    {"vf_enhance",     K::Check,  "Enhance", false},
    {"enableSWSDVDx",  K::Check,  "DVD resolution scale speed", false},
    {"swsdvd",         K::Number, "DVD resolution scale speed", 10, 1, 10},
    {"enableSWSother", K::Check,  "Video/BR resolution scale speed", false},
    {"swsother",       K::Number, "Video/BR resolution scale speed", 10, 1, 10},
};
// clang-format on

} // namespace

const QList<OptionDef>& PictureOptionDefinitions()
{
    return kOptions;
}

} // namespace kestrova
