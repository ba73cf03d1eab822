#include "convert/StreamOptions.h"

namespace kestrova {} // namespace kestrova
