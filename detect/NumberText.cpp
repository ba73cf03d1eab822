#include "detect/NumberText.h"

namespace kestrova {} // namespace kestrova
