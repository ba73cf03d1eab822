#pragma once

// What every resource pack does with its payload: writes each missing target of its
// table into the destination folder.

#include "respack/PackTables.h"

#include <cstddef>
#include <span>
#include <string_view>

// Embeds the file at PATH (a string literal) as the bytes from kx_NAME_begin to kx_NAME_end.
#define KX_INCBIN(NAME, PATH)                                                                      \
    extern "C" const unsigned char kx_##NAME##_begin[];                                            \
    extern "C" const unsigned char kx_##NAME##_end[];                                              \
    asm(".section .rodata\n"                                                                       \
        ".balign 16\n"                                                                             \
        ".global kx_" #NAME "_begin\n"                                                             \
        ".hidden kx_" #NAME "_begin\n"                                                             \
        "kx_" #NAME "_begin:\n"                                                                    \
        ".incbin \"" PATH "\"\n"                                                                   \
        ".global kx_" #NAME "_end\n"                                                               \
        ".hidden kx_" #NAME "_end\n"                                                               \
        "kx_" #NAME "_end:\n"                                                                      \
        ".byte 0\n"                                                                                \
        ".previous\n")

namespace kestrova::packs {

// One payload of a pack, found by resource name (compared without regard to case).
struct Payload {
    const char* resource;
    const unsigned char* begin;
    const unsigned char* end;
};

// For each entry in order: when destination + target does not exist, writes the payload
// of the entry's resource there (through a temporary name, so that an interrupted write
// never leaves a truncated engine that would be taken as present). Engines (".exe") are
// made executable. Creates no folders. Returns `version`, or nullptr with errno set when a
// target cannot be written or a resource is missing.
const char* ExtractPack(const char* destination, std::span<const PackEntry> table,
                        std::span<const Payload> payloads, const char* version);

} // namespace kestrova::packs
