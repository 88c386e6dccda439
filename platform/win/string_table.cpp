/*
 * Loads a table of QTranslators keyed by language number from the .qm files of a folder, and
 * answers numbered text look-ups through resolve's chain of languages. InstallProgramStrings loads
 * one table and publishes it in g_installed, which LoadResourceString reads from any thread.
 */
#include "platform/win/string_table.h"

#include <QDir>
#include <QRegularExpression>
#include <QTranslator>
#include <atomic>

namespace platform {
namespace {

// Atomic so that a table installed on one thread is seen whole by LoadResourceString on the
// others.
std::atomic<const StringTable*> g_installed{nullptr};

}  // namespace

StringTable::~StringTable() = default;

Status StringTable::Load(const std::string& folder, const std::string& domain, std::unique_ptr<StringTable>& out) {
    const QDir dir(QString::fromStdString(folder));
    const QRegularExpression pattern(
        QStringLiteral("^%1_(\\d{1,5})\\.qm$").arg(QRegularExpression::escape(QString::fromStdString(domain))));
    std::unique_ptr<StringTable> table(new StringTable);
    // The glob only narrows the listing; the pattern then demands digits, so "watchtower_en.qm" is
    // skipped while "watchtower_1042.qm" loads as language 1042.
    for (const QString& name : dir.entryList({QString::fromStdString(domain) + QStringLiteral("_*.qm")}, QDir::Files)) {
        const auto match = pattern.match(name);
        if (!match.hasMatch()) {
            continue;
        }
        const LANGID language = match.captured(1).toUInt();
        auto translator = std::make_unique<QTranslator>();
        // One bad file fails the whole load, and `out` is left as it was, since it is assigned
        // only on success.
        if (language == 0 || !translator->load(dir.filePath(name))) {
            return Status::Error("damaged string table " + dir.filePath(name).toStdString());
        }
        table->m_translators[language] = std::move(translator);
    }
    if (table->m_translators.empty()) {
        return Status::Error("no string table \"" + domain + "\" in " + folder);
    }
    out = std::move(table);
    return Status::Ok();
}

LANGID StringTable::resolve(LANGID language) const {
    if (m_translators.contains(language)) {
        return language;
    }
    // The map iterates in ascending order, so among several languages with the same primary
    // language the lowest number wins.
    for (const auto& [lang, translator] : m_translators) {
        if (PrimaryLanguage(lang) == PrimaryLanguage(language)) {
            return lang;
        }
    }
    return m_translators.contains(m_fallback) ? m_fallback : 0;
}

std::string StringTable::lookup(const QTranslator& translator, uint32_t id) const {
    // Id-based tables are keyed by the id alone, without a context.
    return translator.translate(nullptr, std::to_string(id).c_str()).toStdString();
}

std::string StringTable::text(uint32_t id, LANGID language) const {
    // A text missing in the chosen language is looked for in the fallback one, as a resource
    // missing from a language module comes from the neutral resources.
    for (const LANGID lang : {resolve(language), m_fallback}) {
        if (auto it = m_translators.find(lang); it != m_translators.end()) {
            std::string t = lookup(*it->second, id);
            // An empty translation counts as missing, so the fallback language is tried next.
            if (!t.empty()) {
                return t;
            }
        }
    }
    return {};
}

std::vector<LANGID> StringTable::languages() const {
    std::vector<LANGID> out;
    for (const auto& [lang, translator] : m_translators) {
        out.push_back(lang);
    }
    return out;
}

void InstallStringTable(const StringTable* table) {
    g_installed.store(table);
}

Status InstallProgramStrings(const std::string& domain, LANGID fallback, std::unique_ptr<StringTable>& holder) {
    if (Status s = StringTable::Load(":/zel/strings", domain, holder); !s) {
        return s;
    }
    // Set before installing, so no reader ever sees the table with its default fallback.
    holder->setFallbackLanguage(fallback);
    InstallStringTable(holder.get());
    return Status::Ok();
}

std::string LoadResourceString(uint32_t id) {
    const StringTable* table = g_installed.load();
    // Gives empty text when no table is installed.
    return table != nullptr ? table->text(id, GetThreadUILanguage()) : std::string();
}

}  // namespace platform
