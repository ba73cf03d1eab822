/*
 * Reads the top-level structure of MP4 and AVI files through stdio at absolute offsets, without
 * decoding any media. ReadMp4Layout walks the boxes to find the major brand and whether moov comes
 * before mdat. ReadAviLayout walks the RIFF chunks and their lists to count chunks and spot
 * OpenDML, the header and movie lists, and the idx1 index. A read failure or a size that overruns
 * its container stops a walk early and leaves readable false. MuxerForBrand maps a major brand to
 * an FFmpeg muxer name.
 */
#include "MediaFiles.h"

#include <cstdio>
#include <memory>
#include <sys/types.h>

namespace kestrova::tools {

namespace {

// Lets File close the stream on every return path of the readers.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForReading(const std::string& path)
{
    return File(std::fopen(path.c_str(), "rb"));
}

// False on a failed seek or a short read, so callers stop at truncated data.
bool ReadAt(std::FILE* file, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fread(buffer, 1, size, file) == size;
}

// Zero on failure, which makes both walkers read nothing and report the file as unreadable.
std::uint64_t FileSize(std::FILE* file)
{
    if (fseeko(file, 0, SEEK_END) != 0) return 0;
    const off_t size = ftello(file);
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// MP4 box sizes are big-endian; AVI chunk sizes are little-endian.
std::uint32_t BigEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint32_t LittleEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
           std::uint32_t{p[0]};
}

std::string FourCc(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p), 4);
}

// Walks the chunks of an AVI list body [begin, end) and notes what the header holds.
bool WalkAviHeader(std::FILE* file, std::uint64_t begin, std::uint64_t end, AviLayout& layout,
                   int depth)
{
    // Each chunk is an 8-byte header followed by its body, padded to an even length. For a size of
    // 5, the next chunk starts at at + 14.
    std::uint64_t at = begin;
    while (at + 8 <= end) {
        unsigned char head[12];
        if (!ReadAt(file, at, head, 8)) return false;
        const std::string id = FourCc(head);
        const std::uint64_t size = LittleEndian32(head + 4);
        const std::uint64_t next = at + 8 + size + (size & 1);
        // A chunk overrunning its list makes the whole header walk fail.
        if (at + 8 + size > end) return false;
        if (id == "indx") layout.openDml = true;
        // The depth limit caps recursion on nested LIST chunks at four levels below the first
        // call.
        if (id == "LIST" && size >= 4 && depth < 4) {
            if (!ReadAt(file, at + 8, head + 8, 4)) return false;
            const std::string type = FourCc(head + 8);
            if (type == "odml") layout.openDml = true;
            if (!WalkAviHeader(file, at + 12, at + 8 + size, layout, depth + 1)) return false;
        }
        at = next;
    }
    return true;
}

} // namespace

Mp4Layout ReadMp4Layout(const std::string& path)
{
    Mp4Layout layout;
    File file = OpenForReading(path);
    if (!file) return layout;
    const std::uint64_t size = FileSize(file.get());
    bool seenFtyp = false, seenMoov = false, seenMdat = false;
    std::uint64_t at = 0;
    // Box size 1 means a 64-bit size follows the header; 0 means the box runs to the end of the
    // file.
    while (at + 8 <= size) {
        unsigned char head[16];
        if (!ReadAt(file.get(), at, head, 8)) return layout;
        std::uint64_t boxSize = BigEndian32(head);
        const std::string type = FourCc(head + 4);
        if (boxSize == 1) {
            if (!ReadAt(file.get(), at + 8, head + 8, 8)) return layout;
            boxSize = (std::uint64_t{BigEndian32(head + 8)} << 32) | BigEndian32(head + 12);
        } else if (boxSize == 0) {
            boxSize = size - at;
        }
        // A size below 8 could not move past its own header, and one beyond the remaining bytes
        // overruns the file; either ends the walk unreadable.
        if (boxSize < 8 || boxSize > size - at) return layout;
        // ftyp counts only as the first box; the major brand is the four bytes after its header.
        if (type == "ftyp" && at == 0 && boxSize >= 12) {
            if (!ReadAt(file.get(), at + 8, head, 4)) return layout;
            layout.majorBrand = FourCc(head);
            seenFtyp = true;
        }
        if (type == "moov") {
            // moovFirst is set only when moov appears before any mdat.
            if (!seenMdat) layout.moovFirst = true;
            seenMoov = true;
        }
        if (type == "mdat") seenMdat = true;
        at += boxSize;
    }
    // Readable only when the boxes tile the file exactly and ftyp, moov and mdat were all seen.
    layout.readable = at == size && seenFtyp && seenMoov && seenMdat;
    return layout;
}

std::string MuxerForBrand(const std::string& majorBrand)
{
    if (majorBrand == "MSNV") return "psp";
    // Any brand starting with "M4", for example "M4V " or "M4A ", maps to the ipod muxer; unknown
    // brands fall back to mp4.
    if (majorBrand.rfind("M4", 0) == 0) return "ipod";
    if (majorBrand == "qt  ") return "mov";
    if (majorBrand.rfind("3gp", 0) == 0) return "3gp";
    if (majorBrand.rfind("3g2", 0) == 0) return "3g2";
    return "mp4";
}

AviLayout ReadAviLayout(const std::string& path)
{
    AviLayout layout;
    File file = OpenForReading(path);
    if (!file) return layout;
    layout.size = FileSize(file.get());
    std::uint64_t at = 0;
    // The first RIFF chunk must have form "AVI "; every later one must be "AVIX", and finding one
    // marks the file as OpenDML.
    while (at + 12 <= layout.size) {
        unsigned char head[12];
        if (!ReadAt(file.get(), at, head, 12)) return layout;
        const std::uint64_t size = LittleEndian32(head + 4);
        const std::string form = FourCc(head + 8);
        if (FourCc(head) != "RIFF" || size < 4 || at + 8 + size > layout.size) return layout;
        if (form != (layout.riffChunks == 0 ? "AVI " : "AVIX")) return layout;
        if (form == "AVIX") layout.openDml = true;
        ++layout.riffChunks;

        // The chunks of this RIFF chunk: hdrl and movi lists, idx1, JUNK and others.
        const std::uint64_t end = at + 8 + size;
        std::uint64_t inner = at + 12;
        while (inner + 8 <= end) {
            unsigned char chunk[12];
            if (!ReadAt(file.get(), inner, chunk, 8)) return layout;
            const std::string id = FourCc(chunk);
            const std::uint64_t chunkSize = LittleEndian32(chunk + 4);
            if (inner + 8 + chunkSize > end) return layout;
            if (id == "LIST" && chunkSize >= 4) {
                if (!ReadAt(file.get(), inner + 8, chunk + 8, 4)) return layout;
                const std::string type = FourCc(chunk + 8);
                if (type == "movi") layout.hasMovieList = true;
                // Only the first RIFF chunk's hdrl is walked, and only an idx1 there counts as the
                // index.
                if (type == "hdrl" && layout.riffChunks == 1) {
                    layout.hasHeaderList = true;
                    if (!WalkAviHeader(file.get(), inner + 12, inner + 8 + chunkSize, layout, 0))
                        return layout;
                }
            }
            if (id == "idx1" && layout.riffChunks == 1) layout.hasIndex = true;
            inner += 8 + chunkSize + (chunkSize & 1);
        }
        // The RIFF chunk's own size is padded to even too.
        at = end + (size & 1);
    }
    // Needs at least one RIFF chunk covering the file, plus an hdrl and a movi list.
    layout.readable =
        layout.riffChunks > 0 && at >= layout.size && layout.hasHeaderList && layout.hasMovieList;
    return layout;
}

} // namespace kestrova::tools
