/*
 * Tests MetaCache, which stores one Envelope per name and FileKey: entries put into one cache are
 * encoded to a string, decoded into a second cache and returned by find only when the name and
 * every FileKey field match. A damaged or truncated encoding is refused whole. Load of a damaged
 * file gives an empty cache, and save can then write over that file.
 */
#include "platform/mapi/meta_cache.h"

#include <gtest/gtest.h>

#include "platform/win/atomic_file.h"
#include "platform/win/testing/scoped_root.h"

namespace mapi::detail {
namespace {

Envelope sampleEnvelope() {
    Envelope e;
    e.hasSubject = true;
    e.subject = "Hello \xC3\xA9";
    e.hasFrom = true;
    e.fromName = "Ann";
    e.fromAddress = "ann@example.org";
    e.messageId = "1@x";
    e.submitTime = 133000000000000000ULL;
    e.receivedTime = 133000000010000000ULL;
    e.hasPlain = true;
    e.recipients = {{MAPI_TO, "Bob", "bob@example.org"}, {MAPI_BCC, "", "c@example.org"}};
    e.attachments = {{"a.jpg", "image/jpeg", "cid1", 1234}};
    return e;
}

// The last field, 5000000002, does not fit in 32 bits, so an encoding that narrowed a key field
// would change the key and make the lookups below miss.
const FileKey kKey{1, 2, 300, 4000000001, 5000000002};

TEST(MetaCache, RoundTripsAndServesOnlyAnExactKey) {
    MetaCache cache;
    cache.put("f:2,S", kKey, sampleEnvelope());
    MetaCache copy;
    ASSERT_TRUE(copy.decode(cache.encode()));
    const Envelope* e = copy.find("f:2,S", kKey);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->subject, "Hello \xC3\xA9");
    EXPECT_EQ(e->recipients.size(), 2u);
    EXPECT_EQ(e->recipients[1].type, MAPI_BCC);
    ASSERT_EQ(e->attachments.size(), 1u);
    EXPECT_EQ(e->attachments[0].size, 1234u);
    EXPECT_EQ(e->receivedTime, 133000000010000000ULL);

    // Any difference of identity is a miss: a rewritten file is parsed again.
    FileKey other = kKey;
    other.ctimeNs += 1;
    EXPECT_EQ(copy.find("f:2,S", other), nullptr);
    other = kKey;
    other.size += 1;
    EXPECT_EQ(copy.find("f:2,S", other), nullptr);
    // The name must match exactly as well: a name that differs only by losing its last character
    // is a miss.
    EXPECT_EQ(copy.find("f:2,", kKey), nullptr);
}

TEST(MetaCache, DamagedFilesAreIgnoredWhole) {
    MetaCache cache;
    cache.put("f", kKey, sampleEnvelope());
    const std::string good = cache.encode();
    // Each copy flips one byte by XOR 0x40, at every seventh position. Every copy must fail to
    // decode and leave the cache empty, so decode keeps no entries from a partly read input.
    for (size_t i = 0; i < good.size(); i += 7) {
        std::string bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0x40);
        MetaCache c;
        EXPECT_FALSE(c.decode(bad)) << "flipped byte " << i;
        EXPECT_EQ(c.size(), 0u);
    }
    for (size_t n : {size_t{0}, size_t{5}, good.size() - 1}) {
        MetaCache c;
        EXPECT_FALSE(c.decode(good.substr(0, n))) << "truncated to " << n;
    }

    platform::testing::ScopedZelRoot root;
    const auto file = root.path() / "cache";
    // Load reports no failure for a file cut to half its length and just returns an empty cache.
    // Putting an entry and saving over the same file then reads back normally.
    ASSERT_TRUE(platform::WriteFileAtomically(file, good.substr(0, good.size() / 2)).ok());
    MetaCache loaded = MetaCache::Load(platform::DefaultFileSystem(), file);
    EXPECT_EQ(loaded.size(), 0u);
    loaded.put("f", kKey, sampleEnvelope());
    ASSERT_TRUE(loaded.save(platform::DefaultFileSystem(), file).ok());
    EXPECT_NE(MetaCache::Load(platform::DefaultFileSystem(), file).find("f", kKey), nullptr);
}

}  // namespace
}  // namespace mapi::detail
