// The package the update manifest offers the user's country, its release note in the user's
// language, and what the check leaves in the application state.
#include "updatecheck/core/package_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win/testing/scoped_root.h"
#include "updatecheck/core/check_steps.h"

namespace watchtower {
namespace {

using Outcome = PackageOffer::Outcome;

// Four packages: region 0; two for region 82, where the later one must win; and region 44 with no
// RELEASE_NOTE at all.
const char* kManifest = R"(<?xml version="1.0" encoding="utf-8"?>
<LIVEUPDATE>
  <PATCH_PACKAGE ZELREGION="0">
    <PACKAGE_VERSION>4.0.1.10815</PACKAGE_VERSION>
    <RELEASE_NOTE><x1033>World#first</x1033><x1042>세계</x1042></RELEASE_NOTE>
  </PATCH_PACKAGE>
  <PATCH_PACKAGE ZELREGION="82">
    <PACKAGE_VERSION>4.0.2.10901</PACKAGE_VERSION>
    <RELEASE_NOTE><x1042>한국 1</x1042></RELEASE_NOTE>
  </PATCH_PACKAGE>
  <PATCH_PACKAGE ZELREGION="82">
    <PACKAGE_VERSION>4.0.3.10902</PACKAGE_VERSION>
    <RELEASE_NOTE><x1042>한국 2</x1042><x1033>Korea 2</x1033></RELEASE_NOTE>
  </PATCH_PACKAGE>
  <PATCH_PACKAGE ZELREGION="44"><PACKAGE_VERSION>4.0.4.0</PACKAGE_VERSION></PATCH_PACKAGE>
</LIVEUPDATE>)";

TEST(PackageCheck, TheCountrysLastPackageWinsWithItsNoteInTheUsersLanguage) {
    struct Case {
        const char* country;
        const char* locale;
        Outcome outcome;
        const char* version;
        const char* note;
    };
    // Region 44 is found with an empty note because it has no RELEASE_NOTE, and "49" matches
    // nothing, so it keeps kNoPackage.
    const Case cases[] = {
        {"0", "1033", Outcome::kFound, "4.0.1.10815", "World#first"},  // no "Country": region "0"
        {"0", "1042", Outcome::kFound, "4.0.1.10815", "세계"},
        {"82", "1042", Outcome::kFound, "4.0.3.10902", "한국 2"},  // later matches overwrite
        {"82", "1033", Outcome::kFound, "4.0.3.10902", "Korea 2"},
        {"82", "1031", Outcome::kFound, "4.0.3.10902", ""},  // no note in that language
        {"44", "1033", Outcome::kFound, "4.0.4.0", ""},
        {"49", "1033", Outcome::kNoPackage, "", ""},
        {"082", "1042", Outcome::kNoPackage, "", ""},  // compared exactly, as text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.country) + "/" + c.locale);
        const PackageOffer offer = CheckPackage(kManifest, c.country, c.locale);
        EXPECT_EQ(offer.outcome, c.outcome);
        EXPECT_EQ(offer.version, c.version);
        EXPECT_EQ(offer.releaseNote, c.note);
        // Every case ends on region 44, the manifest's last PATCH_PACKAGE, whether or not it
        // matched.
        EXPECT_EQ(offer.region, "44");  // the last package examined
    }
}

TEST(PackageCheck, ALaterReleaseNoteWithoutTheLanguageEmptiesTheNote) {
    // One package with two RELEASE_NOTEs: the first has only x1033, the second only x1042.
    const char* manifest = R"(<M><PATCH_PACKAGE ZELREGION="0"><PACKAGE_VERSION>1.0.0.1</PACKAGE_VERSION>
        <RELEASE_NOTE><x1033>first</x1033></RELEASE_NOTE><RELEASE_NOTE><x1042>x</x1042></RELEASE_NOTE>
        </PATCH_PACKAGE></M>)";
    // The second note lacks x1033 and overwrites the first with nothing.
    EXPECT_EQ(CheckPackage(manifest, "0", "1033").releaseNote, "");
    EXPECT_EQ(CheckPackage(manifest, "0", "1042").releaseNote, "x");
}

TEST(PackageCheck, MarkupInTheNoteIsText) {
    const char* manifest = R"(<M><PATCH_PACKAGE ZELREGION="0"><PACKAGE_VERSION>1.0.0.1</PACKAGE_VERSION>
        <RELEASE_NOTE><x1033>&lt;b&gt;bold&lt;/b&gt; &amp; <![CDATA[<i>more</i>]]></x1033></RELEASE_NOTE>
        </PATCH_PACKAGE></M>)";
    // Entities are decoded, and the text and CDATA pieces are joined in order, so no markup
    // survives as elements.
    EXPECT_EQ(CheckPackage(manifest, "0", "1033").releaseNote, "<b>bold</b> & <i>more</i>");
}

TEST(PackageCheck, WhatDoesNotParseIsInvalid) {
    // Empty input, non-XML, an unclosed PATCH_PACKAGE, and a prolog with no root element.
    for (const char* text :
         {"", "not xml at all", "<M><PATCH_PACKAGE ZELREGION=\"0\"></M>", "<?xml version=\"1.0\"?>"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CheckPackage(text, "0", "1033").outcome, Outcome::kInvalidXml);
    }
}

class ManifestFile : public ::testing::Test {
protected:
    // Creates the "lu" folder below the root and writes the bytes untouched, so encodings and BOMs
    // reach the reader as given.
    void write(const std::string& bytes) {
        std::filesystem::create_directories(m_root.path() / "lu");
        std::ofstream(m_root.path() / "lu" / "ZEL_LIVEUPDATE.xml", std::ios::binary) << bytes;
    }
    // An application state pointing at that folder, with a trailing "/", for country "0" and
    // locale "1033".
    CWatchtowerApp app() const {
        CWatchtowerApp a;
        a.m_strLiveUpdateFolder = (m_root.path() / "lu").string() + "/";
        a.m_strCountry = "0";
        a.m_strLocale = "1033";
        return a;
    }
    // The root that every file of the fixture goes below.
    platform::testing::ScopedZelRoot m_root;
};

TEST_F(ManifestFile, Utf16WithLineBreaksReadsLikeUtf8) {
    const std::string text =
        "<M>\r\n<PATCH_PACKAGE ZELREGION=\"0\">\r\n<PACKAGE_VERSION>4.0.1.2</PACKAGE_VERSION>\r\n"
        "<RELEASE_NOTE><x1033>a\r\nb</x1033></RELEASE_NOTE></PATCH_PACKAGE></M>";
    // UTF-16 little-endian built by hand: the BOM FF FE, then each character followed by a zero
    // byte, which works only because the text is ASCII.
    std::string utf16 = "\xFF\xFE";
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    write(utf16);
    // ManifestPath() names the file write() made, in the folder app() set.
    const PackageOffer offer = CheckPackageFile(app().ManifestPath(), "0", "1033");
    EXPECT_EQ(offer.outcome, Outcome::kFound);
    EXPECT_EQ(offer.version, "4.0.1.2");
    EXPECT_EQ(offer.releaseNote, "ab");  // line breaks are dropped; "#" marks them
}

TEST_F(ManifestFile, TheStepKeepsTheOfferAndSetsTheFlagOnlyForANewerVersion) {
    struct Case {
        const char* installed;
        PanelForm form;
        int flag;
    };
    const Case cases[] = {
        {"4.0.1.2", PanelForm::kUpToDate, 0},
        {"4.0.1.1", PanelForm::kUpdateAvailable, 1},
        {"4.0.2.0", PanelForm::kUpToDate, 0},
        {"", PanelForm::kUpToDate, 0},
    };
    // The offered version is written with surrounding spaces, which the comparison trims but the
    // state keeps.
    write(
        "<M><PATCH_PACKAGE ZELREGION=\"0\"><PACKAGE_VERSION> 4.0.1.2 </PACKAGE_VERSION>"
        "<RELEASE_NOTE><x1033>note</x1033></RELEASE_NOTE></PATCH_PACKAGE></M>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed);
        // A fresh state for each case, so one case's flag cannot leak into the next.
        CWatchtowerApp a = app();
        a.m_strPackageVersion = c.installed;
        const ManifestOutcome outcome = TakeManifest(a);
        EXPECT_FALSE(outcome.invalidXml);
        EXPECT_EQ(outcome.form, c.form);
        EXPECT_EQ(a.m_nFullUpdate, c.flag);
        // Kept as written, spaces included.
        EXPECT_EQ(a.m_strOfferedVersion, " 4.0.1.2 ");
        EXPECT_EQ(a.m_strReleaseNote, "note");
    }
}

TEST_F(ManifestFile, AMissingOrBrokenFileIsInvalidXml) {
    CWatchtowerApp a = app();
    EXPECT_TRUE(TakeManifest(a).invalidXml);  // not there
    // A truncated document, readable as a file but not parseable.
    write("<M><PATCH_PACKAGE");
    EXPECT_TRUE(TakeManifest(a).invalidXml);
    // Neither failure sets the full-update flag.
    EXPECT_EQ(a.m_nFullUpdate, 0);
}

}  // namespace
}  // namespace watchtower
