#pragma once

namespace kestrova {} // namespace kestrova
