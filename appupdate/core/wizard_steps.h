// The update wizard's four steps as the dialog shows them: each page's banner picture and its
// eight step captions (where, which text, bold or not, which colour), and the byte count shown
// while packages download.
//
// Threads: any (pure).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tidewater {

enum class WizardStep { kSelect = 0, kDownload = 1, kInstall = 2, kDone = 3 };

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
struct Place {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Place&) const = default;
};

// The captions' colours: the current step's two in its own colour, the others' number in light
// grey and their description in grey.
inline constexpr Rgb kOrange{255, 146, 79};
inline constexpr Rgb kBlue{99, 168, 254};
inline constexpr Rgb kGreen{93, 196, 78};
inline constexpr Rgb kLightGrey{217, 217, 217};
inline constexpr Rgb kGrey{153, 153, 153};
// The byte-count label's colour (on a transparent background).
inline constexpr Rgb kByteLabelColour{153, 153, 153};

struct StepCaption {
    uint32_t text = 0;  // resource number
    Place place;
    bool bold = false;
    Rgb colour;
};

struct StepPage {
    unsigned banner = 0;  // PNG resource
    // Step 1..4 numbers (bold, at y 70), then their descriptions (at y 90); font size 8,
    // transparent.
    std::array<StepCaption, 8> captions;
};

StepPage PageFor(WizardStep step);

// "%.f KB / %.f KB": the bytes received divided by 1024 in single precision, rounded by the
// format, and the chosen widgets' total size divided by 1024 (integer division).
std::string DownloadBytesLabel(uint64_t received, uint64_t totalSize);

}  // namespace tidewater
