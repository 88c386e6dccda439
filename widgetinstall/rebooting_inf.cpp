/*
 * Keeps an INI file of deferred file replacements as ordered sections of ordered key/value pairs.
 * Parse and Text convert between text and sections, and Add, Remove and Replacements work on them
 * in memory. Load and Save touch the disk, with a missing file meaning no sections both ways.
 * RecordDeferredReplacement and ApplyDeferredReplacements each load, edit and save once. Section
 * and key lookups ignore ASCII letter case.
 */
#include "widgetinstall/rebooting_inf.h"

#include "clientcommon/folder_path.h"
#include "widgetinstall/copy_over.h"

namespace widgetinstall {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSource = "Source";
constexpr std::string_view kDestination = "Destination";
constexpr std::string_view kRegister = "Register";

// Only spaces and tabs are trimmed; line ends never reach here because Parse splits on them first.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Folds only A-Z, so "SOURCE" matches "Source" while other bytes must be equal as they are.
bool sameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsSectionName(std::string_view name) {
    return clientcommon::IsSafeFileName(name) && name.find_first_of("[]=") == std::string_view::npos;
}

const std::string* RebootingInf::Section::find(std::string_view key) const {
    for (const auto& [k, v] : keys) {
        if (sameKey(k, key)) {
            return &v;
        }
    }
    return nullptr;
}

// An existing key keeps its spelling and place and takes the new value; only an unknown key is
// appended at the end.
void RebootingInf::Section::set(std::string_view key, std::string value) {
    for (auto& [k, v] : keys) {
        if (sameKey(k, key)) {
            v = std::move(value);
            return;
        }
    }
    keys.emplace_back(std::string(key), std::move(value));
}

RebootingInf::Section* RebootingInf::section(std::string_view name) {
    for (Section& s : m_sections) {
        if (sameKey(s.name, name)) {
            return &s;
        }
    }
    return nullptr;
}

platform::Status RebootingInf::Load(platform::FileSystem& fs, const fs::path& path, RebootingInf& out) {
    std::string text;
    const platform::Status read = fs.readFile(path, text);
    if (read.notFound()) {
        out = RebootingInf();
        return platform::Status::Ok();
    }
    if (!read) {
        return read;
    }
    out = Parse(text);
    return platform::Status::Ok();
}

RebootingInf RebootingInf::Parse(std::string_view text) {
    RebootingInf inf;
    Section* current = nullptr;
    while (!text.empty()) {
        // CR and LF each end a line, so a CR LF pair leaves an empty line that the check below
        // skips.
        const size_t end = text.find_first_of("\r\n");
        std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // The name runs to the first "]" or, when none, to the line's end: "[ clock.zip ] x"
            // gives "clock.zip".
            const std::string_view name = trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
            // A repeated header reopens the earlier section, so its keys merge into the first one
            // of that name.
            current = inf.section(name);
            if (current == nullptr) {
                inf.m_sections.push_back({std::string(name), {}});
                current = &inf.m_sections.back();
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (current == nullptr || eq == std::string_view::npos) {
            continue;  // a line outside any section, or without a value: the INI reader skips it too
        }
        // Only the first "=" splits: "a=b=c" sets key "a" to "b=c". A repeated key takes the later
        // value.
        current->set(trim(line.substr(0, eq)), std::string(trim(line.substr(eq + 1))));
    }
    return inf;
}

std::string RebootingInf::Text() const {
    std::string text;
    for (const Section& s : m_sections) {
        // A blank line separates sections; with no sections the text is empty, which Save turns
        // into removing the file.
        if (!text.empty()) {
            text += "\r\n";
        }
        text += "[" + s.name + "]\r\n";
        for (const auto& [k, v] : s.keys) {
            text += k + "=" + v + "\r\n";
        }
    }
    return text;
}

std::vector<DeferredReplacement> RebootingInf::Replacements() const {
    std::vector<DeferredReplacement> out;
    for (const Section& s : m_sections) {
        const std::string* source = s.find(kSource);
        const std::string* destination = s.find(kDestination);
        // A section lacking either key is skipped here but still kept in the file.
        if (source != nullptr && destination != nullptr) {
            out.push_back({s.name, *source, *destination});
        }
    }
    return out;
}

platform::Status RebootingInf::Add(const std::string& source, const std::string& destination, std::string* name) {
    const std::string base = clientcommon::PathFileName(source);
    // The section is named by the source's file name, so that name must not break the file's line
    // structure.
    if (!IsSectionName(base)) {
        return platform::Status::Error("\"" + base + "\" cannot name a section of " + std::string("Rebooting.inf"));
    }
    if (source.find_first_of("\r\n") != std::string::npos || destination.find_first_of("\r\n") != std::string::npos) {
        return platform::Status::Error("a path with a line break cannot be recorded");
    }
    std::string chosen = base;
    // Given "widget.dat" already naming destination A, adding for B tries "widget.dat.2", then
    // ".3", until a name is free, lacks a Destination or names B itself.
    for (int n = 2;; ++n) {
        const Section* existing = section(chosen);
        const std::string* was = existing != nullptr ? existing->find(kDestination) : nullptr;
        if (existing == nullptr || was == nullptr || *was == destination) {
            break;  // a free name, or this very file deferred again: the newer download counts
        }
        chosen = base + "." + std::to_string(n);
    }
    Section* target = section(chosen);
    if (target == nullptr) {
        m_sections.push_back({chosen, {}});
        target = &m_sections.back();
    }
    target->set(kSource, source);
    target->set(kDestination, destination);
    target->set(kRegister, "0");
    if (name != nullptr) {
        *name = chosen;
    }
    return platform::Status::Ok();
}

void RebootingInf::Remove(std::string_view name) {
    // Removes every section matching the name in any letter case.
    std::erase_if(m_sections, [&](const Section& s) { return sameKey(s.name, name); });
}

platform::Status RebootingInf::Save(platform::FileSystem& fs, const fs::path& path) const {
    if (m_sections.empty()) {
        const platform::Status removed = fs.remove(path);
        // Removing an already missing file counts as saved.
        return removed.notFound() ? platform::Status::Ok() : removed;
    }
    if (platform::Status s = fs.makeFolders(path.parent_path(), 0755); !s) {
        return s;
    }
    platform::AtomicWriteOptions options;
    options.permissions = 0644;
    return fs.writeFileAtomically(path, Text(), options);
}

platform::Status RecordDeferredReplacement(platform::FileSystem& fs, const fs::path& infPath, const std::string& source,
                                           const std::string& destination, std::string* section) {
    RebootingInf inf;
    if (platform::Status s = RebootingInf::Load(fs, infPath, inf); !s) {
        return s;  // an unreadable file is never overwritten: its sections would be lost
    }
    if (platform::Status s = inf.Add(source, destination, section); !s) {
        return s;
    }
    return inf.Save(fs, infPath);
}

platform::Status ApplyDeferredReplacements(platform::FileSystem& fs, const fs::path& infPath,
                                           AppliedReplacements& out) {
    RebootingInf inf;
    if (platform::Status s = RebootingInf::Load(fs, infPath, inf); !s) {
        return s;
    }
    for (const DeferredReplacement& r : inf.Replacements()) {
        // A failed copy drops its section only when the source no longer exists. Any other failure
        // keeps the section and its reason, so it is tried again on the next start.
        const platform::Status copied = CopyOver(fs, r.source, r.destination);
        if (!copied) {
            platform::FileInfo info;
            if (fs.stat(r.source, info).notFound()) {
                out.dropped.push_back(r);
                inf.Remove(r.section);
            } else {
                out.kept.emplace_back(r, copied.reason());
            }
            continue;
        }
        (void)fs.remove(r.source);  // the download has done its work; a leftover only takes room
        out.applied.push_back(r);
        inf.Remove(r.section);
    }
    // Sections that were only kept do not cause a rewrite.
    if (out.applied.empty() && out.dropped.empty()) {
        return platform::Status::Ok();  // nothing changed: the file stays as it is
    }
    return inf.Save(fs, infPath);
}

}  // namespace widgetinstall
