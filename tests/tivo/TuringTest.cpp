// The Turing cipher against the test vectors published with its reference code (Qualcomm,
// TuringTest.c of the reference package accompanying Rose and Hawkes, "Turing: a Fast Stream
// Cipher", FSE 2003): key "test key 128bits".

#include "Turing.h"
#include "TuringTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kestrova::tivo {
namespace {

std::vector<std::uint8_t> Hex(const char* text)
{
    std::vector<std::uint8_t> out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

const std::uint8_t TestKey[] = "test key 128bits";

std::vector<std::uint8_t> Stream(const std::uint8_t* iv, std::size_t ivLength, std::size_t bytes)
{
    Turing cipher;
    EXPECT_TRUE(cipher.setKey(TestKey, 16));
    EXPECT_TRUE(cipher.setIv(iv, ivLength));
    std::vector<std::uint8_t> out(bytes + Turing::BlockBytes);
    for (std::size_t at = 0; at < bytes; at += Turing::BlockBytes)
        cipher.generate(&out[at]);
    out.resize(bytes);
    return out;
}

// The published vectors: the first block with a 4-byte zero IV, the stream 9999 bytes on, and
// 999999 IV reloads, each with the first four bytes of the last block.
struct Vector {
    const char* name;
    std::vector<std::uint8_t> (*make)();
    const char* expected;
};

const Vector Vectors[] = {
    {"first block, IV 00000000",
     [] {
         const std::uint8_t iv[4] = {};
         return Stream(iv, 4, Turing::BlockBytes);
     },
     "69 66 26 bb dc 6e 09 f6 da 9a ba b5 b5 6c 14 87 82 46 df 18"},
    {"bytes 9999 to 10018 of that stream",
     [] {
         const std::uint8_t iv[4] = {};
         const auto all = Stream(iv, 4, 9999 + Turing::BlockBytes);
         return std::vector<std::uint8_t>(all.begin() + 9999, all.end());
     },
     "5d a8 8c ed 8a a6 55 ba 78 08 ef f8 cf 32 63 c0 75 e4 40 3c"},
    {"999999 IV reloads",
     [] {
         Turing cipher;
         EXPECT_TRUE(cipher.setKey(TestKey, 16));
         EXPECT_TRUE(cipher.setIv(nullptr, 0));
         std::vector<std::uint8_t> block(Turing::BlockBytes);
         cipher.generate(block.data());
         for (int i = 0; i < 999999; ++i) {
             cipher.setIv(block.data(), 4);
             cipher.generate(block.data());
         }
         return block;
     },
     "7e 37 ee 34 9c 06 14 72 20 cb b9 d3 f1 db c5 d0 ac 0f d5 cf"},
};

TEST(Turing, PublishedTestVectors)
{
    for (const Vector& v : Vectors)
        EXPECT_EQ(v.make(), Hex(v.expected)) << v.name;
}

// The feedback table, computed here, matches the entries the reference code prints.
TEST(Turing, MultiplicationTableMatchesTheReference)
{
    EXPECT_EQ(tables::MultabEntry(1), 0xD02B4367u);
    EXPECT_EQ(tables::MultabEntry(2), 0xED5686CEu);
    EXPECT_EQ(tables::MultabEntry(0x80), 0xD31DD2E1u);
    EXPECT_EQ(tables::MultabEntry(0xFF), 0xD20F6658u);
}

TEST(Turing, RefusesKeysAndIvsOfOtherLengths)
{
    Turing cipher;
    const std::uint8_t bytes[64] = {};
    EXPECT_FALSE(cipher.setKey(bytes, 0));
    EXPECT_FALSE(cipher.setKey(bytes, 6));
    EXPECT_FALSE(cipher.setKey(bytes, 36));
    EXPECT_FALSE(cipher.setIv(bytes, 4)); // no key yet
    ASSERT_TRUE(cipher.setKey(bytes, 32));
    EXPECT_TRUE(cipher.setIv(bytes, 16));
    EXPECT_FALSE(cipher.setIv(bytes, 20)); // 32 + 20 > 48
}

// The keystream does not depend on how the bytes are cut into calls.
TEST(Turing, StreamKeepsItsPlaceAcrossCalls)
{
    const std::uint8_t key[20] = {1, 2, 3}, iv[20] = {4, 5, 6};
    std::vector<std::uint8_t> whole(1000), pieces(1000);
    TuringStream a, b;
    ASSERT_TRUE(a.start(key, 20, iv, 20));
    ASSERT_TRUE(b.start(key, 20, iv, 20));
    a.apply(whole.data(), whole.size());
    for (std::size_t at = 0, n = 1; at < pieces.size(); at += n, n = n % 37 + 3)
        b.apply(pieces.data() + at, std::min(n, pieces.size() - at));
    EXPECT_EQ(whole, pieces);
}

} // namespace
} // namespace kestrova::tivo
