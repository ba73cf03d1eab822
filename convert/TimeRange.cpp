#include "convert/TimeRange.h"

namespace kestrova {} // namespace kestrova
