// The three filter limits the user sets in the settings dialog ("EmailSyncFilter.dat" in the
// data folder), held in the engine's device profile that every session of a sync borrows. The
// windows read and change the limits as texts through this class and never see the profile.
//
// Ownership: the view owns one FilterSettings for its lifetime; the sync worker borrows
// profile() for a run and the view changes nothing while a run is on.
// Threads: the user-interface thread, except profile() read by the worker during a run.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "mailsync/core/filter_edit_rule.h"

class CDeviceProfile;

namespace saltmarsh {

class FilterSettings {
public:
    // The three texts in the settings dialog's order: the largest message (KB), the days back,
    // the largest attachment (KB).
    using Values = std::array<std::string, 3>;

    FilterSettings();
    ~FilterSettings();
    FilterSettings(const FilterSettings&) = delete;
    FilterSettings& operator=(const FilterSettings&) = delete;

    // Reads the file; a missing or damaged one leaves the engine's defaults. False then.
    bool load();
    // Writes the file (atomically); false when it cannot be written (nothing changes on disk).
    [[nodiscard]] bool save();

    Values values() const;
    void setValues(const Values& values);
    // The limits a session applies, from the texts.
    FilterLimits limits() const;

    // The engine's profile the sessions of a run borrow.
    CDeviceProfile& profile() { return *m_profile; }

private:
    std::unique_ptr<CDeviceProfile> m_profile;
};

}  // namespace saltmarsh
