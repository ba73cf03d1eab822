#include "convert/SelectionQueue.h"

namespace kestrova {} // namespace kestrova
