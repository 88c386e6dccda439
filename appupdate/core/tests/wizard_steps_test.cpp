// The wizard's pages (banner and step captions: place, weight, colour) and the byte count
// shown while packages download.
#include "appupdate/core/wizard_steps.h"

#include <gtest/gtest.h>

#include "appupdate/core/texts.h"

namespace tidewater {
namespace {

// captions holds the four step numbers first and the four step texts after them. Step i uses text
// ids kTextStep1 + 2i and kTextStep1 + 2i + 1. The current step's pair takes the page colour, and
// the other steps are light grey for the number and grey for the text. kDone counts as index 3.
TEST(WizardSteps, EachPageColoursItsOwnStepAndGreysTheOthers) {
    struct Case {
        WizardStep step;
        unsigned banner;
        Rgb colour;
    };
    const Case cases[] = {
        {WizardStep::kSelect, 131, kOrange},
        {WizardStep::kDownload, 132, kBlue},
        {WizardStep::kInstall, 133, kGreen},
        {WizardStep::kDone, 134, kGreen},
    };
    for (const Case& c : cases) {
        const int current = static_cast<int>(c.step);
        SCOPED_TRACE(current);
        const StepPage page = PageFor(c.step);
        EXPECT_EQ(page.banner, c.banner);
        for (int i = 0; i < 4; ++i) {
            const StepCaption& number = page.captions[i];
            const StepCaption& text = page.captions[4 + i];
            EXPECT_EQ(number.text, kTextStep1 + 2u * i);
            EXPECT_EQ(text.text, kTextStep1 + 2u * i + 1);
            EXPECT_TRUE(number.bold);
            EXPECT_FALSE(text.bold);
            EXPECT_EQ(number.colour, i == current ? c.colour : kLightGrey) << i;
            EXPECT_EQ(text.colour, i == current ? c.colour : kGrey) << i;
        }
    }
    const StepPage page = PageFor(WizardStep::kSelect);
    // Places are checked on one page only. The numbers sit 77 pixels apart at y 70, and the texts
    // 78 apart at y 90.
    const Place numbers[] = {{38, 70, 50, 20}, {115, 70, 50, 20}, {192, 70, 50, 20}, {269, 70, 50, 20}};
    const Place texts[] = {{32, 90, 50, 40}, {110, 90, 50, 40}, {188, 90, 50, 40}, {266, 90, 50, 40}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page.captions[i].place, numbers[i]);
        EXPECT_EQ(page.captions[4 + i].place, texts[i]);
    }
}

// Received bytes are rounded to whole KB, while the total is divided down: 1536 gives 2 but 4095
// gives 3.
TEST(WizardSteps, TheByteCountInKilobytes) {
    struct Case {
        uint64_t received;
        uint64_t total;
        const char* label;
    };
    // 1048576 + 2048 = 1050624 bytes, which is 1026 KB.
    const uint64_t ticked = (uint64_t{1} << 20) + 2048;  // a widget of 1 MiB and one of 2 KiB
    // The last case is 5 << 32 bytes; divided by 1024 that is 20971520 KB, a byte count beyond 32
    // bits.
    const Case cases[] = {
        {0, ticked, "0 KB / 1026 KB"},
        {ticked, ticked, "1026 KB / 1026 KB"},
        {1023, 1023, "1 KB / 0 KB"},  // received rounded by the format, the total cut by integer division
        {1536, 4095, "2 KB / 3 KB"},
        {2560, 4096, "2 KB / 4 KB"},  // 2.5 rounds to even
        {uint64_t{5} << 32, uint64_t{5} << 32, "20971520 KB / 20971520 KB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadBytesLabel(c.received, c.total), c.label) << c.received;
    }
}

}  // namespace
}  // namespace tidewater
