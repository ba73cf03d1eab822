#pragma once

#include <QString>

namespace kestrova {

// The caption of a button with its access key ("Add videos" -> "&Add videos"). The keys are
// chosen so that each is used once among the menu titles, the run button bar and the page
// in front; a caption without a key of its own comes back as it is.
QString WithAccessKey(const QString& caption);

// The caption as shown, without the access key marker.
QString ShownText(QString text);

} // namespace kestrova
