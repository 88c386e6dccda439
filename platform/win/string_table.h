// String resources by number in several languages, on Qt's translation system.
//
// A program's texts are Qt translation sources (.ts) in id-based form, one file per language,
// named "<domain>_<lcid>.ts" (for example "watchtower_1033.ts", "watchtower_1042.ts"); a
// message's id is the resource number ("1019"), its translation the text in that language.
// zel_add_string_table() (platform/win/CMakeLists.txt) compiles them with lrelease and puts
// the .qm files into the program's Qt resources under ":/zel/strings/".
//
// A lookup follows the resource loader's fallback: the exact language, then another language
// of the table with the same primary language (2057 -> 1033), then the table's fallback
// language (1033 unless told otherwise); a number missing everywhere gives an empty text.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/status.h"
#include "platform/win/thread_language.h"

class QTranslator;

namespace platform {

class StringTable {
public:
    // Loads every "<domain>_<lcid>.qm" in `folder` (a file folder, or a resource folder such as
    // ":/zel/strings"). Fails when there is none, or a file is damaged.
    [[nodiscard]] static Status Load(const std::string& folder, const std::string& domain,
                                     std::unique_ptr<StringTable>& out);

    ~StringTable();
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    // Text number `id` in `language` with the fallbacks above; empty when missing. Any thread.
    std::string text(uint32_t id, LANGID language) const;
    // The language whose texts a lookup in `language` uses (exact or fallback); 0 if none.
    LANGID resolve(LANGID language) const;

    // The languages the table holds, ascending.
    std::vector<LANGID> languages() const;
    void setFallbackLanguage(LANGID language) { m_fallback = language; }

private:
    StringTable() = default;
    std::string lookup(const QTranslator& translator, uint32_t id) const;
    std::map<LANGID, std::unique_ptr<QTranslator>> m_translators;
    LANGID m_fallback = kDefaultUiLanguage;
};

// The process's string table, which LoadResourceString reads. The table must stay alive while
// installed; install nullptr to remove it. Any thread (install before starting threads).
void InstallStringTable(const StringTable* table);

// A program's own texts: loads the "<domain>_<lcid>.qm" files of ":/zel/strings" with
// `fallback` as the fallback language and installs the table as the process's. `holder` keeps
// the table alive; install nullptr before it goes. Failure (nothing installed) when the table
// cannot be loaded. The program's main thread, before other threads start.
[[nodiscard]] Status InstallProgramStrings(const std::string& domain, LANGID fallback,
                                           std::unique_ptr<StringTable>& holder);

// Resource text `id` in the calling thread's UI language; empty when missing or no table.
std::string LoadResourceString(uint32_t id);

}  // namespace platform
