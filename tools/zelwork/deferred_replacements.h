// The main program's first step at its start: the files an update could not replace while the
// suite ran ("Rebooting.inf" below the installation folder, widgetinstall/rebooting_inf.h) are
// put in place now, so a deferred file is never stranded. Each outcome is said in one line.
#pragma once

#include <functional>
#include <string>

namespace zelwork {

// Applies the deferred replacements of the suite's "Rebooting.inf", if there is one.
void ApplyDeferredReplacements(const std::function<void(const std::string&)>& say);

}  // namespace zelwork
