#include "convert/OutputNames.h"

namespace kestrova {} // namespace kestrova
