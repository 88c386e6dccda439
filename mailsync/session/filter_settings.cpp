/*
 * Passes loading, saving and text access straight to the owned CDeviceProfile's three filter
 * strings, so the texts the windows set are the ones the engine reads and saves. limits() converts
 * them with LimitsFromFilterValues.
 */
#include "mailsync/session/filter_settings.h"

#include "syncml/engine/device_profile.h"

namespace saltmarsh {

FilterSettings::FilterSettings() : m_profile(std::make_unique<CDeviceProfile>()) {}

FilterSettings::~FilterSettings() = default;

bool FilterSettings::load() {
    return m_profile->LoadSyncSetting();
}

bool FilterSettings::save() {
    return m_profile->SaveSyncSetting();
}

FilterSettings::Values FilterSettings::values() const {
    return {m_profile->m_strFilterValue1, m_profile->m_strFilterValue2, m_profile->m_strFilterValue3};
}

// values[0], [1] and [2] go to filter values 1, 2 and 3, the order values() returns them in.
void FilterSettings::setValues(const Values& values) {
    m_profile->m_strFilterValue1 = values[0];
    m_profile->m_strFilterValue2 = values[1];
    m_profile->m_strFilterValue3 = values[2];
}

FilterLimits FilterSettings::limits() const {
    return LimitsFromFilterValues(m_profile->m_strFilterValue1, m_profile->m_strFilterValue2,
                                  m_profile->m_strFilterValue3);
}

}  // namespace saltmarsh
