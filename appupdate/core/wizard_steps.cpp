/*
 * Builds each wizard page's caption layout from fixed per-step tables and formats the byte count
 * shown during the download.
 */
#include "appupdate/core/wizard_steps.h"

#include <cstdio>

#include "appupdate/core/texts.h"

namespace tidewater {
namespace {

constexpr unsigned kFirstBanner = 131;  // 131..134 for the four steps
constexpr int kNumberX[4] = {38, 115, 192, 269};
constexpr int kDescriptionX[4] = {32, 110, 188, 266};
constexpr Rgb kStepColour[4] = {kOrange, kBlue, kGreen, kGreen};

}  // namespace

StepPage PageFor(WizardStep step) {
    const int current = static_cast<int>(step);
    StepPage page;
    page.banner = kFirstBanner + static_cast<unsigned>(current);
    for (int i = 0; i < 4; ++i) {
        // Each step owns two consecutive texts, its number and then its description: step index 2
        // uses kTextStep1 + 4 and kTextStep1 + 5.
        const uint32_t number = kTextStep1 + 2 * static_cast<uint32_t>(i);
        page.captions[i] = {number, {kNumberX[i], 70, 50, 20}, true, i == current ? kStepColour[i] : kLightGrey};
        page.captions[4 + i] = {
            number + 1, {kDescriptionX[i], 90, 50, 40}, false, i == current ? kStepColour[i] : kGrey};
    }
    return page;
}

std::string DownloadBytesLabel(uint64_t received, uint64_t totalSize) {
    // Example: 150000 of 300000 bytes gives 146.48 KB, printed as "146", and 300000 / 1024
    // truncated to 292, so the label reads "146 KB / 292 KB".
    const float receivedKb = static_cast<float>(received) / 1024.0f;
    char text[96];
    std::snprintf(text, sizeof text, "%.f KB / %.f KB", static_cast<double>(receivedKb),
                  static_cast<double>(totalSize / 1024));
    return text;
}

}  // namespace tidewater
