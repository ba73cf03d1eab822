#pragma once

// The Turing stream cipher, as published by G. Rose and P. Hawkes, "Turing: a Fast Stream
// Cipher", Fast Software Encryption 2003 (Qualcomm). Written here from that paper: a
// 17-word LFSR over GF(2^8)^4, a nonlinear filter of two 5-word pseudo-Hadamard transforms
// around keyed 8->32 S-boxes, 20 bytes of keystream per round. Words are big-endian.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrova::tivo {

class Turing {
public:
    static constexpr std::size_t MaxKeyBytes = 32;   // eight words
    static constexpr std::size_t MaxKeyIvBytes = 48; // key and IV together fill at most 12 words
    static constexpr std::size_t BlockBytes = 20;    // keystream bytes per round

    // The key: a multiple of 4 bytes, at most 32. Returns false (and changes nothing) for
    // any other length.
    bool setKey(const std::uint8_t* key, std::size_t length);
    // Loads an IV (a multiple of 4 bytes; with the key at most 48) and restarts the stream.
    bool setIv(const std::uint8_t* iv, std::size_t length);
    // One round: the next 20 keystream bytes.
    void generate(std::uint8_t out[BlockBytes]);

private:
    std::uint32_t keyedS(std::uint32_t w, int rotation) const;
    void step();

    std::array<std::uint32_t, 8> m_key{};
    std::size_t m_keyWords = 0;
    std::array<std::uint32_t, 17> m_register{};
    // The keyed S-boxes, one per byte position, compiled from the key.
    std::array<std::array<std::uint32_t, 256>, 4> m_sbox{};
};

// A keystream that XORs any number of bytes, keeping its place between calls.
class TuringStream {
public:
    // Keys the cipher and loads the IV; false for lengths the cipher does not take.
    bool start(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* iv,
               std::size_t ivLength);
    void apply(std::uint8_t* data, std::size_t length);

private:
    Turing m_cipher;
    std::uint8_t m_block[Turing::BlockBytes]{};
    std::size_t m_used = Turing::BlockBytes;
};

} // namespace kestrova::tivo
