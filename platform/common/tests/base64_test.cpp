/*
 * Tests CUtility's Base64 encoder and decoder: known vectors, MIME line breaking, chunked encoding
 * with and without a carry buffer, encoding into too little room, and how the decoder treats white
 * space, padding and characters outside the alphabet. The encode and decode helpers work in one
 * call and also check that all input was consumed.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/common/utility.h"

namespace {

// Sizes the output with Base64EncodeGetRequiredLength, encodes everything as the final block (the
// 1), trims to the returned count, and expects length and total to both equal the input size.
std::string encode(std::string_view bytes, Base64Lines lines = Base64Lines::kMime) {
    std::string out(CUtility::Base64EncodeGetRequiredLength(bytes.size()), '\0');
    size_t length = bytes.size();
    size_t total = 0;
    const size_t n = CUtility::Base64Encode(out.data(), out.size(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                            &length, &total, 1, nullptr, lines);
    EXPECT_EQ(length, bytes.size());
    EXPECT_EQ(total, bytes.size());
    out.resize(n);
    return out;
}

// Returns nullopt when the decoder reports failure (0 bytes for non-empty input).
std::optional<std::string> decode(std::string_view text) {
    // The text length is always enough room, since every four characters decode to at most three
    // bytes.
    std::string out(text.size(), '\0');
    size_t length = text.size();
    const size_t n = CUtility::Base64Decode(reinterpret_cast<uint8_t*>(out.data()), out.size(), text.data(), &length);
    if (n == 0 && !text.empty()) {
        return std::nullopt;
    }
    out.resize(n);
    return out;
}

// The same seed gives the same bytes, so a failing size repeats exactly.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) {
        c = static_cast<char>(rng());
    }
    return s;
}

TEST(Base64, KnownVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : cases) {
        EXPECT_EQ(encode(plain), coded) << plain;
        EXPECT_EQ(decode(coded), plain) << coded;
    }
}

TEST(Base64, MimeLinesBreakEvery76CharactersWithoutTrailingBreak) {
    // Sizes around a full line: 57 bytes are 19 groups, 76 characters, one full line; 58 spills
    // into a second line; 114 gives two full lines, the second with no break after it.
    for (size_t n : {56u, 57u, 58u, 114u, 1000u}) {
        const std::string bytes = randomBytes(n, static_cast<unsigned>(n));
        const std::string text = encode(bytes);
        EXPECT_LE(text.size(), CUtility::Base64EncodeGetRequiredLength(n));
        size_t start = 0;
        // Each break must come exactly 76 characters after the previous one, and the rest after
        // the last break may be shorter.
        for (size_t pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", start)) {
            EXPECT_EQ(pos - start, 76u) << n;
            start = pos + 2;
        }
        EXPECT_LE(text.size() - start, 76u);
        EXPECT_NE(text.substr(text.size() - 2), "\r\n");
        EXPECT_EQ(decode(text), bytes);
        EXPECT_EQ(encode(bytes, Base64Lines::kUnbroken).find('\r'), std::string::npos);
    }
}

TEST(Base64, StreamingInAnyChunksEqualsOneShot) {
    const std::string bytes = randomBytes(1000, 7);
    const std::string expected = encode(bytes);
    for (size_t chunk : {1u, 2u, 4u, 50u, 57u, 100u}) {
        // With a carry buffer every chunk is consumed whole.
        std::string withCarry;
        size_t total = 0;
        uint8_t carry[4] = {0, 0, 0, 0};
        for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
            const size_t n = std::min(chunk, bytes.size() - pos);
            // Sized as for two more bytes than the chunk, leaving room for bytes carried in from
            // the previous chunk.
            std::string buffer(CUtility::Base64EncodeGetRequiredLength(n + 2) + 2, '\0');
            size_t length = n;
            withCarry.append(buffer.data(), CUtility::Base64Encode(buffer.data(), buffer.size(),
                                                                   reinterpret_cast<const uint8_t*>(bytes.data()) + pos,
                                                                   &length, &total, pos + n == bytes.size(), carry));
            ASSERT_EQ(length, n);
        }
        EXPECT_EQ(withCarry, expected) << "carry, chunk " << chunk;

        // Without one the caller resubmits what was not consumed.
        std::string resubmitted;
        std::string pending;
        total = 0;
        for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
            pending += bytes.substr(pos, chunk);
            std::string buffer(CUtility::Base64EncodeGetRequiredLength(pending.size()) + 2, '\0');
            size_t length = pending.size();
            // Without a carry, length comes back as the number of bytes consumed; the rest stays
            // in pending and goes in again with the next chunk.
            resubmitted.append(
                buffer.data(),
                CUtility::Base64Encode(buffer.data(), buffer.size(), reinterpret_cast<const uint8_t*>(pending.data()),
                                       &length, &total, pos + chunk >= bytes.size(), nullptr));
            pending.erase(0, length);
        }
        EXPECT_TRUE(pending.empty());
        EXPECT_EQ(resubmitted, expected) << "resubmit, chunk " << chunk;
    }
}

// Seven characters of room hold one 4-character group but not two (8), so only 3 of the 10 bytes
// are consumed and reported in both length and total.
TEST(Base64, SmallRoomEncodesWholeGroupsOnly) {
    const std::string bytes = "abcdefghij";
    char out[7];
    size_t length = bytes.size();
    size_t total = 0;
    const size_t n =
        CUtility::Base64Encode(out, sizeof out, reinterpret_cast<const uint8_t*>(bytes.data()), &length, &total, 1);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(total, 3u);
}

TEST(Base64, DecoderSkipsWhiteSpaceAndRejectsForeignCharacters) {
    EXPECT_EQ(decode("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(decode(" Zm 9v\tYg = =\r\n"), "foob");
    EXPECT_EQ(decode("Zm9vYg"), "foob") << "missing padding is tolerated";
    EXPECT_EQ(decode("Zm9v*mFy"), std::nullopt);
    EXPECT_EQ(decode("Zm9v-_"), std::nullopt) << "URL alphabet is not RFC 2045";
    // A two-byte buffer cannot take the three bytes of "Zm9v", and the decoder answers 0, the same
    // as for bad input.
    uint8_t small[2];
    size_t length = 4;
    EXPECT_EQ(CUtility::Base64Decode(small, sizeof small, "Zm9v", &length), 0u) << "no room is a failure";
}

}  // namespace
