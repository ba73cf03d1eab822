#pragma once

namespace kestrova {

// The text of convert/h264-levels.tsv, compiled into the program: comment lines starting
// with "#", then one level a line: name TAB level_idc TAB MaxMBPS TAB MaxFS TAB MaxDpbMbs
// TAB MaxBR.
extern const char* const H264LevelData;

} // namespace kestrova
