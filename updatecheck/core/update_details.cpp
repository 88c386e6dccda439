/*
 * Builds the details dialog's texts: the trimmed release note, the titled widget notes joined in
 * list order, and the display form, where each "#" becomes CR LF.
 */
#include "updatecheck/core/update_details.h"

#include "updatecheck/core/compare_version.h"

namespace watchtower {

std::string FullUpdateDetails(std::string_view releaseNote) {
    return std::string(TrimSpace(releaseNote));
}

std::string WidgetUpdateDetails(const clientcommon::CZELWidgetList& offered) {
    using F = clientcommon::CZELWidgetInfo::Field;
    std::string text;
    for (const auto& widget : offered) {
        // A widget without a title is skipped even when it has a body.
        if (widget->Get(F::RELEASENOTE_TITLE).empty()) {
            continue;
        }
        text += "[" + widget->Get(F::RELEASENOTE_TITLE) + "]\r\n" + widget->Get(F::RELEASENOTE_BODY) + "\r\n";
    }
    // Trimming drops the last CR LF, and the result is empty when no widget has a title.
    return std::string(TrimSpace(text));
}

std::string DetailDisplayText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        if (c == '#') {
            shown += "\r\n";
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace watchtower
