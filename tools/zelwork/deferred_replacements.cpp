/*
 * Finds the suite's Rebooting.inf below the recorded installation folder and applies its deferred
 * replacements on the default file system. If that fails, only the reason is said; otherwise one
 * line is said for each entry applied, then for each one dropped, then for each one kept.
 */
#include "tools/zelwork/deferred_replacements.h"

#include "widgetinstall/install_location.h"
#include "widgetinstall/rebooting_inf.h"

namespace zelwork {

void ApplyDeferredReplacements(const std::function<void(const std::string&)>& say) {
    const std::string inf = widgetinstall::RebootingInfPath(widgetinstall::InstallLocation());
    if (inf.empty()) {
        return;  // no installation folder recorded: nothing can have been deferred
    }
    widgetinstall::AppliedReplacements done;
    // On failure, no per-entry outcome is reported, even for entries that were handled.
    if (platform::Status s = widgetinstall::ApplyDeferredReplacements(platform::DefaultFileSystem(), inf, done); !s) {
        say("Rebooting.inf: " + s.reason());
        return;
    }
    for (const auto& r : done.applied) {
        say("Rebooting.inf: " + r.destination + " replaced");
    }
    for (const auto& r : done.dropped) {
        say("Rebooting.inf: " + r.destination + " not replaced: " + r.source + " is gone");
    }
    for (const auto& [r, why] : done.kept) {
        say("Rebooting.inf: " + r.destination + " not replaced yet: " + why);
    }
}

}  // namespace zelwork
