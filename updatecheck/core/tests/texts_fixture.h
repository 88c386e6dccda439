// Test fixture piece: the program's string table installed, in a chosen UI language, for the
// life of the object.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/win/string_table.h"
#include "platform/win/thread_language.h"

namespace watchtower::testing {

class ScopedTexts {
public:
    explicit ScopedTexts(platform::LANGID language = 2057) : m_before(platform::GetThreadUILanguage()) {
        EXPECT_TRUE(platform::StringTable::Load(":/zel/strings", "watchtower", m_table).ok());
        if (m_table) {
            m_table->setFallbackLanguage(2057);
        }
        platform::InstallStringTable(m_table.get());
        platform::SetThreadUILanguage(language);
    }
    ~ScopedTexts() {
        platform::InstallStringTable(nullptr);
        platform::SetThreadUILanguage(m_before);
    }
    ScopedTexts(const ScopedTexts&) = delete;
    ScopedTexts& operator=(const ScopedTexts&) = delete;

    const platform::StringTable& table() const { return *m_table; }

private:
    platform::LANGID m_before;
    std::unique_ptr<platform::StringTable> m_table;
};

}  // namespace watchtower::testing
