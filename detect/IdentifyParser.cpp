#include "detect/IdentifyParser.h"

namespace kestrova {} // namespace kestrova
