#pragma once

#include <QStringList>

namespace kestrova {

// ParseIdentifyLine with its working stores: turns the console lines of an identify run into
// facts about a title.
class IdentifyParser {
public:
};

} // namespace kestrova
