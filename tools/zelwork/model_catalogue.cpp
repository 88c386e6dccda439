/*
 * Builds the model catalogue from the built-in entry or from text. Load checks the file's size,
 * reads it whole and hands it to Parse. Parse fills a fresh catalogue and replaces *out only when
 * every line parsed. Find looks a model up by its exact name.
 */
#include "tools/zelwork/model_catalogue.h"

#include <fstream>
#include <sstream>

namespace zelwork {
namespace {

constexpr std::uintmax_t kMaxFileSize = 1u << 20;

// Strips blanks, tabs and CRs at both ends, so CRLF files parse like LF ones; an all-blank line
// gives empty.
std::string trimmed(const std::string& s) {
    const size_t from = s.find_first_not_of(" \t\r");
    if (from == std::string::npos)
        return {};
    const size_t to = s.find_last_not_of(" \t\r");
    return s.substr(from, to - from + 1);
}

}  // namespace

ModelCatalogue ModelCatalogue::Default() {
    ModelCatalogue c;
    c.m_models[kSimulatedModel] = {
        {"Approval", "true"}, {"Supply ModeChange", "true"}, {"DCAProgID", "ZELDCADU.Phone"}};
    return c;
}

platform::Status ModelCatalogue::Parse(const std::string& text, ModelCatalogue* out) {
    ModelCatalogue c;
    std::istringstream in(text);
    std::string line;
    Attributes* current = nullptr;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '#')
            continue;
        // A section needs a character between the brackets, so "[]" falls through and fails as a
        // bad line. A repeated section name reopens the same model, and later values replace
        // earlier ones.
        if (t.front() == '[' && t.back() == ']' && t.size() > 2) {
            current = &c.m_models[t.substr(1, t.size() - 2)];
            continue;
        }
        const size_t eq = t.find('=');
        // eq == 0 rejects an empty name, and a NAME=VALUE line before any section fails too; the
        // error stops the parse with *out untouched.
        if (current == nullptr || eq == std::string::npos || eq == 0)
            return platform::Status::Error("catalogue line " + std::to_string(number) + ": \"" + t +
                                           "\" is neither [MODEL] nor NAME=VALUE under a model");
        (*current)[trimmed(t.substr(0, eq))] = trimmed(t.substr(eq + 1));
    }
    *out = std::move(c);
    return platform::Status::Ok();
}

platform::Status ModelCatalogue::Load(const std::filesystem::path& file, ModelCatalogue* out) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec)
        return platform::Status::Error(file.string() + ": " + ec.message());
    // The size is checked before anything is read, so an oversized file is never loaded.
    if (size > kMaxFileSize)
        return platform::Status::Error(file.string() + " is larger than a catalogue can be (1 MB)");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof())
        return platform::Status::Error("cannot read " + file.string());
    return Parse(text.str(), out);
}

const ModelCatalogue::Attributes* ModelCatalogue::Find(const std::string& name) const {
    const auto it = m_models.find(name);
    return it == m_models.end() ? nullptr : &it->second;
}

}  // namespace zelwork
