#include "convert/GridFiles.h"

namespace kestrova {} // namespace kestrova
