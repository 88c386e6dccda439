/*
 * Keeps a hive as an ordered list of keys, each holding its values in insertion order, and
 * converts it to and from the registry-export text. Parse reads the text line by line into a fresh
 * hive, passing key lines to createKey and value lines to setValue, and replaces the caller's hive
 * only once every line is accepted. serialize writes the list back in the same order, with escape
 * as the inverse of readQuoted. Every look-up goes through NormalizeKeyPath and EqualsIgnoreCase,
 * so paths that differ in case or in extra backslashes reach the same entry.
 */
#include "platform/win/registry_hive.h"

#include <cctype>
#include <cstdio>

namespace platform {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// Carriage returns are stripped along with blanks, so files with CRLF line ends parse like LF
// ones.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Escapes exactly the four characters readQuoted decodes, so any text round-trips through
// serialize and Parse: a"b is written as a\"b.
std::string escape(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// Reads a quoted string starting at s[0] == '"'; advances `s` past the closing quote.
bool readQuoted(std::string_view& s, std::string& out) {
    if (s.empty() || s.front() != '"') {
        return false;
    }
    out.clear();
    // Starts at 1 to skip the opening quote; reaching the end with no closing quote returns false,
    // which Parse reports as damage.
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\') {
            if (++i >= s.size()) {
                return false;
            }
            switch (s[i]) {
                case '\\':
                    out.push_back('\\');
                    break;
                case '"':
                    out.push_back('"');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                // Any escape other than these four is rejected instead of being kept literally.
                default:
                    return false;
            }
        } else {
            out.push_back(c);
        }
    }
    return false;
}

bool parseDword(std::string_view s, uint32_t& out) {
    // Exactly eight hex digits in either case, as serialize writes them: "0000001a" gives 26,
    // while "1a" or "+000001a" fail.
    if (s.size() != 8) {
        return false;
    }
    uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return false;
        }
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast to unsigned char keeps std::tolower defined for bytes above 127; only ASCII
        // letters are folded.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string NormalizeKeyPath(std::string_view path) {
    std::string out;
    bool pendingSep = false;
    for (char c : path) {
        if (c == '\\') {
            pendingSep = !out.empty();
            continue;
        }
        if (pendingSep) {
            out.push_back('\\');
            pendingSep = false;
        }
        out.push_back(c);
    }
    return out;
}

Status RegistryHive::Parse(std::string_view text, RegistryHive& out) {
    // Cleared first so that `out` is empty on every failure return; keys are parsed into a local
    // hive that is moved in only at the end.
    out.m_keys.clear();
    RegistryHive hive;
    std::string current;  // path of the key the value lines belong to
    size_t lineNo = 0;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        auto bad = [&] { return Status::Error("damaged hive at line " + std::to_string(lineNo)); };
        // The header is accepted only as the first line; anywhere else it falls through and fails
        // as a value line.
        if (line.empty() || line.front() == ';' || (lineNo == 1 && line == kHeader)) {
            continue;
        }
        if (line.front() == '[') {
            // size < 3 rejects "[]"; a path that normalizes to nothing, such as "[\]", is rejected
            // just below.
            if (line.back() != ']' || line.size() < 3) {
                return bad();
            }
            const std::string path = NormalizeKeyPath(line.substr(1, line.size() - 2));
            if (path.empty()) {
                return bad();
            }
            // A key section without values still creates the key, so empty keys survive a round
            // trip.
            hive.createKey(path);
            current = path;
            continue;
        }
        // A value line before any key line has no key to belong to.
        if (current.empty()) {
            return bad();
        }
        std::string name;
        // "@" is the default value, stored under an empty name; serialize writes empty names back
        // as "@".
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else if (!readQuoted(line, name)) {
            return bad();
        }
        if (line.empty() || line.front() != '=') {
            return bad();
        }
        line.remove_prefix(1);
        if (line.substr(0, 6) == "dword:") {
            uint32_t v;
            if (!parseDword(line.substr(6), v)) {
                return bad();
            }
            hive.setValue(current, name, v);
        } else {
            std::string v;
            // The quoted string must be the whole rest of the line: "a" x fails because of the
            // leftover x.
            if (!readQuoted(line, v) || !trim(line).empty()) {
                return bad();
            }
            hive.setValue(current, name, std::move(v));
        }
    }
    out = std::move(hive);
    return Status::Ok();
}

std::string RegistryHive::serialize() const {
    std::string out(kHeader);
    out += "\n";
    for (const Key& key : m_keys) {
        out += "\n[" + key.path + "]\n";
        for (const Value& v : key.values) {
            out += v.name.empty() ? std::string("@") : "\"" + escape(v.name) + "\"";
            if (const auto* s = std::get_if<std::string>(&v.data)) {
                out += "=\"" + escape(*s) + "\"\n";
            } else {
                char dword[16];
                // Lowercase and zero-padded to eight digits, the form parseDword reads back.
                std::snprintf(dword, sizeof dword, "%08x", std::get<uint32_t>(v.data));
                out += std::string("=dword:") + dword + "\n";
            }
        }
    }
    return out;
}

RegistryHive::Key* RegistryHive::findKey(std::string_view path) {
    const std::string norm = NormalizeKeyPath(path);
    for (Key& k : m_keys) {
        if (EqualsIgnoreCase(k.path, norm)) {
            return &k;
        }
    }
    return nullptr;
}

const RegistryHive::Key* RegistryHive::findKey(std::string_view path) const {
    // Reuses the mutable search; the pointer is returned as const, so callers cannot change the
    // key through it.
    return const_cast<RegistryHive*>(this)->findKey(path);
}

bool RegistryHive::hasKey(std::string_view path) const {
    return findKey(path) != nullptr;
}

void RegistryHive::createKey(std::string_view path) {
    const std::string norm = NormalizeKeyPath(path);
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Each pass extends the prefix to the next separator, and npos takes the whole path on the
        // last pass. For a\b\c the prefixes are a, a\b, a\b\c, so parents are appended before
        // children and keys that already exist keep their spelling.
        pos = norm.find('\\', pos + 1);
        const std::string prefix = norm.substr(0, pos);
        if (!prefix.empty() && findKey(prefix) == nullptr) {
            m_keys.push_back(Key{prefix, {}});
        }
    }
}

std::vector<std::string> RegistryHive::subkeys(std::string_view path) const {
    const std::string norm = NormalizeKeyPath(path);
    std::vector<std::string> names;
    for (const Key& k : m_keys) {
        // Keeps only keys whose path is `norm`, a backslash and at least one more character, with
        // the prefix compared case-insensitively.
        if (k.path.size() <= norm.size() + 1 || k.path[norm.size()] != '\\' ||
            !EqualsIgnoreCase(std::string_view(k.path).substr(0, norm.size()), norm)) {
            continue;
        }
        const std::string_view rest = std::string_view(k.path).substr(norm.size() + 1);
        // Direct children only: under a, the key a\b yields b but a\b\c is skipped. Names follow
        // m_keys order, which is file or creation order.
        if (rest.find('\\') == std::string_view::npos) {
            names.emplace_back(rest);
        }
    }
    return names;
}

std::optional<RegistryValue> RegistryHive::value(std::string_view path, std::string_view name) const {
    const Key* key = findKey(path);
    if (key == nullptr) {
        return std::nullopt;
    }
    for (const Value& v : key->values) {
        if (EqualsIgnoreCase(v.name, name)) {
            return v.data;
        }
    }
    return std::nullopt;
}

void RegistryHive::setValue(std::string_view path, std::string_view name, RegistryValue data) {
    // Creating the key and its parents first lets a value be set on a path that does not exist
    // yet.
    createKey(path);
    Key* key = findKey(path);
    for (Value& v : key->values) {
        // The case-insensitive match keeps one entry per name: new data, possibly of the other
        // type, replaces the old, and the stored name keeps its first spelling.
        if (EqualsIgnoreCase(v.name, name)) {
            v.data = std::move(data);
            return;
        }
    }
    key->values.push_back(Value{std::string(name), std::move(data)});
}

bool RegistryHive::deleteValue(std::string_view path, std::string_view name) {
    Key* key = findKey(path);
    if (key == nullptr) {
        return false;
    }
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (EqualsIgnoreCase(it->name, name)) {
            // setValue never stores two entries whose names match, so erasing the first match
            // removes the value entirely.
            key->values.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace platform
