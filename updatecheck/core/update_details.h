// The texts of the details dialog: the package's release note and the offered widgets' notes.
// Both come from servers and are shown as plain text.
#pragma once

#include <string>
#include <string_view>

#include "clientcommon/zel_widget_info.h"

namespace watchtower {

// The release note, trimmed. Empty: there is nothing to show ("There are no update details.").
std::string FullUpdateDetails(std::string_view releaseNote);

// "[" title "]" CR LF body CR LF for every offered widget with a release-note title, in list
// order, trimmed. Empty when no widget has a title.
std::string WidgetUpdateDetails(const clientcommon::CZELWidgetList& offered);

// The text as the details dialog shows it: every "#" becomes a line break (CR LF).
std::string DetailDisplayText(std::string_view text);

}  // namespace watchtower
