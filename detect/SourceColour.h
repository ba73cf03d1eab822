#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

// The colour of a source's video as identified: how its values are to be read, its HDR
// metadata and its Dolby Vision layer. Names are FFmpeg's (as FFprobe prints them and as
// zscale, colorspace and the encoders' colour options take them); empty when not said.
struct SourceColour {
    // The transfer as a converter must treat it: "sdr", "pq" (SMPTE ST 2084) or "hlg"
    // (ARIB STD-B67). Anything that is neither PQ nor HLG is standard range.
    QString transfer = QStringLiteral("sdr");
    QString trc;       // color_transfer: "bt709", "smpte2084", "arib-std-b67", ...
    QString primaries; // color_primaries: "bt709", "bt2020", ...
    QString matrix;    // color_space: "bt709", "bt2020nc", ...
    QString range;     // color_range: "tv" (limited) or "pc" (full)
    QString pixels;    // pix_fmt: "yuv420p10le", ...
    int depth = 8;     // bits per sample of the picture
    // SMPTE ST 2086 mastering display in x265's "master-display" form: chromaticities in
    // units of 0.00002, luminances in units of 0.0001 cd/m2:
    // "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1)". Empty when
    // the source carries none.
    QString mastering;
    int maxContentLight = 0; // MaxCLL, cd/m2; 0 when not carried
    int maxFrameLight = 0;   // MaxFALL, cd/m2
    // Dolby Vision, from the configuration record: profile (-1 without one), level and the
    // base layer's signal compatibility id (0 none, 1 HDR10, 2 SDR, 4 HLG, 6 HDR10 of a disc).
    int dvProfile = -1;
    int dvLevel = 0;
    int dvCompatibility = 0;
    bool dvBaseLayer = false; // the record says a base layer is present

    bool hdr() const { return transfer == QLatin1String("pq") || transfer == QLatin1String("hlg"); }
    bool dolbyVision() const { return dvProfile >= 0; }
    // What a player without Dolby Vision shows from the base layer: "hdr10", "sdr", "hlg",
    // or empty when there is no base layer it can read (profile 5).
    QString dvBase() const;

    // The notes for the user, in this order: "10-bit" (the depth when above 8),
    // "Dolby Vision 8.4" (profile and compatibility id; "Dolby Vision 5 (no compatible base)"
    // without a readable base layer), then the transfer: "HDR10" for PQ with a mastering
    // display, "HDR (PQ)" for PQ without one, "HDR (HLG)".
    QStringList notes() const;

    // The queue cell: "key=value" fields joined by blanks, in a fixed order, values without
    // blanks; fields that are not known are left out. For example
    // "transfer=hlg trc=arib-std-b67 primaries=bt2020 matrix=bt2020nc range=tv
    //  pixels=yuv420p10le depth=10 dv=8.4 dvlevel=6 dvbase=hlg".
    QString cell() const;
    // Reads a cell back; fields it does not know are passed over.
    static SourceColour FromCell(const QString& cell);

    bool operator==(const SourceColour&) const = default;
};

} // namespace kestrova
