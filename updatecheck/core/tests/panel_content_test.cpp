// The panels' forms and texts in both languages, and that every text the program uses exists.
#include "updatecheck/core/panel_content.h"

#include <gtest/gtest.h>

#include "updatecheck/core/device_enum.h"
#include "updatecheck/core/tests/texts_fixture.h"
#include "updatecheck/core/texts.h"

namespace watchtower {
namespace {

// With the English table installed, each panel builder is checked against its expected two lines
// and button visibility, and each panel kind against its fixed name.
TEST(PanelContent, EveryFormOfEveryKindInEnglish) {
    // Installs the program's string table with UI language 2057 for this test and restores the
    // previous thread language when the test ends.
    testing::ScopedTexts texts(2057);
    // In the "a device" case, the device's third and fourth values become the panel's two lines.
    const UpdatableDevice phone{3, "My phone", "ZX-1", "350000000000042"};
    // The expected panel is written as an aggregate: line1, line2, then whether the buttons show.
    struct Case {
        const char* name;
        PanelContent content;
        PanelContent expected;
    };
    // The offered version " 4.0.2.10901 " has spaces around it, and they do not reach the expected
    // line. An empty installed version leaves "Installed version: " with nothing after it. A null
    // device gives the no-device text with the buttons hidden.
    const Case cases[] = {
        {"full update available",
         FullUpdatePanel(PanelForm::kUpdateAvailable, "4.0.1.10815", " 4.0.2.10901 "),
         {"Installed version: 4.0.1 AHF", "Update version: 4.0.2 AI1", true}},
        {"full up to date",
         FullUpdatePanel(PanelForm::kUpToDate, "4.0.1.10815", "4.0.1.10815"),
         {"Installed version: 4.0.1 AHF", "The latest version is already installed.", false}},
        {"no installed version",
         FullUpdatePanel(PanelForm::kUpToDate, "", ""),
         {"Installed version: ", "The latest version is already installed.", false}},
        {"widgets available",
         WidgetUpdatePanel(PanelForm::kUpdateAvailable),
         {"Application update is available.", "", true}},
        {"widgets up to date",
         WidgetUpdatePanel(PanelForm::kUpToDate),
         {"The latest version is already installed.", "", false}},
        {"no device", DeviceUpdatePanel(nullptr), {"No device has been selected.", "", false}},
        {"a device", DeviceUpdatePanel(&phone), {"ZX-1", "350000000000042", true}},
    };
    // All cases share one loop, so SCOPED_TRACE adds the case name to any failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.content.line1, c.expected.line1);
        EXPECT_EQ(c.content.line2, c.expected.line2);
        EXPECT_EQ(c.content.buttonsShown, c.expected.buttonsShown);
    }
    // The kind names are the same in both languages and never come from the string table.
    EXPECT_EQ(KindText(PanelKind::kFullUpdate), "PC_FULL_UPDATE");
    EXPECT_EQ(KindText(PanelKind::kWidgetUpdate), "WIDGET_UPDATE");
    EXPECT_EQ(KindText(PanelKind::kDeviceUpdate), "DEVICE_UPDATE");
}

// The suite version loses its leading space and is formatted like the panels' versions. An empty
// version leaves only the prefix. The checker line is the resource text, a space, then kBuildTag.
TEST(PanelContent, TheAboutBoxShowsBothVersions) {
    testing::ScopedTexts texts(2057);
    EXPECT_EQ(AboutSuiteVersion(" 4.0.1.10815"), "ZEL Version 4.0.1 AHF");
    EXPECT_EQ(AboutSuiteVersion(""), "ZEL Version ");
    EXPECT_EQ(AboutCheckerVersion(), "Update Checker Version 1.0.0 " + std::string(kBuildTag));
}

// Language 1042 selects the other table. The formatted version number is the same as in English,
// and only the words around it change.
TEST(PanelContent, KoreanTextsForKorean) {
    testing::ScopedTexts texts(1042);
    EXPECT_EQ(FullUpdatePanel(PanelForm::kUpdateAvailable, "4.0.1.10815", "4.0.2.10901").line1,
              "설치된 버전: 4.0.1 AHF");
    EXPECT_EQ(WidgetUpdatePanel(PanelForm::kUpToDate).line1, "최신 버전이 이미 설치되어 있습니다.");
}

// Every listed id must have non-empty text in each language the table holds. The table must hold
// exactly 1042 and 2057, so an added language or a missing text fails here.
TEST(Texts, EveryTextTheProgramShowsExistsInEveryLanguage) {
    testing::ScopedTexts texts;
    const uint32_t ids[] = {kTextAppUpdateHeader,
                            kTextAppUpdateDescription,
                            kTextAppUpdateAvailable,
                            kTextCloseQuestion,
                            kTextNoInternet,
                            kTextNoDetails,
                            kTextDeviceTab,
                            kTextUpdateTab,
                            kTextDeviceDescription,
                            kTextNoDevice,
                            kTextFullUpdateHeader,
                            kTextFullUpdateDescription,
                            kTextInstalledVersion,
                            kTextUpdateVersion,
                            kTextCaption,
                            kTextUpToDate,
                            kTextDetailsButton,
                            kTextUpdateButton,
                            kTextInvalidXml,
                            kTextCloseButton,
                            kTextUpdaterNotStarted,
                            kTextCloseNotAsked,
                            kTextDeviceNotAsked,
                            kTextAboutCaption,
                            kTextSuiteVersion,
                            kTextCheckerVersion,
                            kTextCopyright,
                            kTextOk};
    const std::vector<platform::LANGID> languages = texts.table().languages();
    EXPECT_EQ(languages, (std::vector<platform::LANGID>{1042, 2057}));
    for (platform::LANGID language : languages) {
        for (uint32_t id : ids) {
            // The trace reads "language/id", so a failure names the missing text.
            SCOPED_TRACE(std::to_string(language) + "/" + std::to_string(id));
            EXPECT_FALSE(texts.table().text(id, language).empty());
        }
    }
    // The texts the description quotes, exactly.
    EXPECT_EQ(Text(kTextCaption), "Update");
    EXPECT_EQ(Text(kTextNoInternet), "Internet connection is not available. Please try again.");
    EXPECT_EQ(Text(kTextCloseQuestion), "ZEL needs to be shut down to continue the update. Do you want to close ZEL?");
    EXPECT_EQ(Text(kTextInvalidXml), "Invalid XML");
    // Both descriptions must match word for word.
    EXPECT_EQ(Text(kTextFullUpdateDescription), Text(kTextAppUpdateDescription));
    EXPECT_EQ(TextWith(kTextSuiteVersion, "4.0.1 AHF"), "ZEL Version 4.0.1 AHF");
    // Without "%s", TextWith returns the resource text unchanged and ignores the argument.
    EXPECT_EQ(TextWith(kTextCaption, "unused"), "Update");  // a text without "%s" stays as it is
}

}  // namespace
}  // namespace watchtower
