#include "convert/PictureGeometry.h"

namespace kestrova {} // namespace kestrova
