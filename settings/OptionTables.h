#pragma once

#include "settings/Options.h"

namespace kestrova {

// The option controls, grouped by the rules that read them; Options joins the tables.
const QList<OptionDef>& CoreOptionDefinitions();    // start-up, device panel, queue, scanning
const QList<OptionDef>& EngineOptionDefinitions();  // engine builds, threads, patches
const QList<OptionDef>& PictureOptionDefinitions(); // picture geometry and filters
const QList<OptionDef>&
RateOptionDefinitions(); // frame rate, bit rate, audio, subtitles, time range
const QList<OptionDef>& OutputOptionDefinitions();   // output names and folders
const QList<OptionDef>& MoreOptionDefinitions();     // automation, power, proxy, custom, thumbs
const QList<OptionDef>& LanguageOptionDefinitions(); // audio and subtitle streams by language

} // namespace kestrova
