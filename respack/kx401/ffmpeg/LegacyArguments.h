#pragma once

#include <string>
#include <vector>

namespace kestrova::ffmpeg {

// Rewrites the few option spellings of older FFmpeg releases that the conversion-format table
// still uses and that today's FFmpeg reads differently or refuses. Every other argument is
// passed on unchanged and in its order. `args` excludes the program name.
std::vector<std::string> MendLegacyArguments(std::vector<std::string> args);

// A command that encodes video ("-vcodec" or "-c:v" with an encoder) gets its interlaced frames
// deinterlaced: "yadif=deint=interlaced" leaves progressive frames untouched. It goes in front
// of the command's "-vf" chain, or as a chain of its own before the output name; a command
// that deinterlaces already, or builds a filter graph of its own, is left as it is.
std::vector<std::string> DeinterlaceInterlacedFrames(std::vector<std::string> args);

// True when the command encodes a picture ("-vcodec", "-c:v" or "-codec:v" other than "copy").
bool EncodesPicture(const std::vector<std::string>& args);

// A command that encodes video makes a BT.709 standard-range, 8-bit 4:2:0 picture and says so:
// `toSdrFilters` (the source's tone-mapping, "" for a standard-range source) joins the end of
// its "-vf" chain (or becomes one), "-pix_fmt yuv420p" comes in when `deepSource` (a source
// other than 8-bit 4:2:0) and the command sets no pixel format, and the BT.709 colour tags go
// before the output name. A command that builds a filter graph of its own gets only the tags.
std::vector<std::string> ToStandardRange(std::vector<std::string> args,
                                         const std::string& toSdrFilters, bool deepSource);

// The input a command converts: the value of its first "-i", or "" when it has none.
std::string FirstInput(const std::vector<std::string>& args);

// True when the command writes a PSP file ("-f psp" among its output options): FFmpeg's PSP
// muxer takes no file without a sound track, nor does the device play one.
bool WritesPspFile(const std::vector<std::string>& args);

// A command whose input has no sound gets a silent track, as long as the picture: a second
// input of silence after the first input (FFmpeg takes the picture of the first input and the
// only sound there is), and "-shortest" before the output name.
std::vector<std::string> WithSilentTrack(std::vector<std::string> args);

} // namespace kestrova::ffmpeg
