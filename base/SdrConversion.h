#pragma once

// How a picture of any colour becomes the BT.709 standard-range picture every device of the
// catalogue shows, as FFmpeg filter text, and the tags that say so. Shared by the programs of
// the engine folder that run FFmpeg.

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrova::colour {

// A picture's colour as ffprobe names it ("" when the file does not say).
struct PictureColour {
    std::string transfer;  // color_transfer: "bt709", "smpte2084" (PQ), "arib-std-b67" (HLG)
    std::string primaries; // color_primaries: "bt709", "bt2020", ...
    std::string matrix;    // color_space: "bt709", "bt2020nc", ...
    std::string range;     // color_range: "tv", "pc"
};

// PQ (HDR10, Dolby Vision's HDR10 base) or HLG.
inline bool IsHdrTransfer(std::string_view transfer)
{
    return transfer == "smpte2084" || transfer == "arib-std-b67";
}

namespace detail {
inline std::string Known(const std::string& value, std::initializer_list<std::string_view> names,
                         const char* fallback)
{
    for (std::string_view n : names)
        if (value == n) return value;
    return fallback;
}
} // namespace detail

// The filter text that turns an HDR picture into BT.709 standard range, 8-bit 4:2:0, or "" for
// a picture that needs none. The picture is made linear light (1.0 = 100 cd/m2) in BT.709
// primaries, tone-mapped with the Mobius curve (straight up to half the standard-range white,
// then bent so that the picture's peak, from its mastering or light-level data or HLG's
// 1000 cd/m2, ends at white: highlights keep their shape instead of clipping) without
// desaturating, and written back with BT.709's transfer, matrix and limited range,
// error-diffusion dithered to 8 bits. Every property of the source is given, so that a picture
// whose frames are not tagged converts alike; an untagged primaries, matrix or range is taken
// as HDR's usual BT.2020, non-constant luminance, limited range.
inline std::string ToSdrFilters(const PictureColour& c)
{
    if (!IsHdrTransfer(c.transfer)) return "";
    const std::string primaries =
        detail::Known(c.primaries, {"bt2020", "bt709", "smpte431", "smpte432"}, "bt2020");
    const std::string matrix = detail::Known(
        c.matrix, {"bt2020nc", "bt2020c", "bt709", "bt470bg", "smpte170m"}, "bt2020nc");
    const std::string range = c.range == "pc" ? "pc" : "tv";
    return "zscale=tin=" + c.transfer + ":pin=" + primaries + ":min=" + matrix + ":rin=" + range +
           ":t=linear:p=bt709:npl=100,format=gbrpf32le,tonemap=tonemap=mobius:param=0.5:desat=0,"
           "zscale=t=bt709:m=bt709:r=tv:d=error_diffusion,format=yuv420p";
}

// FFmpeg output options that tag a picture BT.709 standard range (limited). On a stream copy
// they reach the container (MP4 and MOV "colr", Matroska's colour elements).
inline constexpr std::array<const char*, 8> kSdrTagOptions = {
    "-color_primaries", "bt709", "-color_trc",   "bt709",
    "-colorspace",      "bt709", "-color_range", "tv"};

// The same for x264's own options (its VUI: every container then shows them).
inline constexpr const char* kX264SdrTags = "colorprim=bt709:transfer=bt709:colormatrix=bt709";

// The same for a libavcodec encoder's options (MPEG-2 writes them into its sequence header).
inline constexpr const char* kLavcSdrTags =
    "color_primaries=bt709,color_trc=bt709,colorspace=bt709,color_range=tv";

} // namespace kestrova::colour
