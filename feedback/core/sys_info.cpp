/*
 * Gathers the system facts through IMachine and parses the two text formats involved, os-release
 * and /proc/meminfo. Collect reads each source once. An unreadable file leaves its fields at their
 * defaults, except the OS name, which falls back to "Linux".
 */
#include "feedback/core/sys_info.h"

#include <charconv>

namespace murmur {
namespace {

// "<name>:   123 kB" in /proc/meminfo: the number; 0 when absent.
uint64_t meminfoKb(std::string_view text, std::string_view name) {
    for (size_t at = 0; at < text.size();) {
        const size_t nl = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, nl - at);
        at = nl + 1;
        // The name must be followed right away by ':', so "SwapTotal" does not match a longer name
        // that begins with it. Example: "SwapFree:        1572860 kB" gives 1572860, from the
        // first run of digits.
        if (line.substr(0, name.size()) != name || line.size() <= name.size() || line[name.size()] != ':')
            continue;
        size_t digits = line.find_first_of("0123456789", name.size());
        uint64_t value = 0;
        if (digits != std::string_view::npos)
            (void)std::from_chars(line.data() + digits, line.data() + line.size(), value);  // no digits: 0
        return value;
    }
    return 0;
}

}  // namespace

std::string OsReleaseValue(std::string_view text, std::string_view key) {
    for (size_t at = 0; at < text.size();) {
        const size_t nl = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, nl - at);
        at = nl + 1;
        // Requiring '=' right after the key keeps "VERSION" from matching a "VERSION_ID=..." line.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
            continue;
        const std::string_view raw = line.substr(key.size() + 1);
        if (raw.empty() || (raw[0] != '"' && raw[0] != '\''))
            return std::string(raw);
        std::string value;
        // The value ends at the matching quote or at the line's end. Inside double quotes a
        // backslash is dropped and the character after it is kept; inside single quotes everything
        // is literal.
        for (size_t i = 1; i < raw.size() && raw[i] != raw[0]; ++i) {
            if (raw[0] == '"' && raw[i] == '\\' && i + 1 < raw.size())
                ++i;
            value += raw[i];
        }
        return value;
    }
    return {};
}

SystemFacts CSysInfo::Collect() const {
    SystemFacts facts;
    std::optional<std::string> osRelease = m_machine.readTextFile("/etc/os-release");
    // /usr/lib/os-release is read only when /etc/os-release cannot be.
    if (!osRelease)
        osRelease = m_machine.readTextFile("/usr/lib/os-release");
    if (osRelease) {
        facts.osName = OsReleaseValue(*osRelease, "PRETTY_NAME");
        if (facts.osName.empty()) {
            facts.osName = OsReleaseValue(*osRelease, "NAME");
            const std::string version = OsReleaseValue(*osRelease, "VERSION");
            // Example: NAME "Plain" and VERSION "12 (x)" give "Plain 12 (x)"; with NAME empty, the
            // version stands alone with no leading blank.
            if (!version.empty())
                facts.osName += (facts.osName.empty() ? "" : " ") + version;
        }
    }
    if (facts.osName.empty())
        facts.osName = "Linux";
    const KernelName kernel = m_machine.kernel();
    facts.osRelease = kernel.release;
    facts.osBuild = kernel.version;

    if (const std::optional<std::string> mounts = m_machine.readTextFile("/proc/mounts"))
        facts.disks = LocalDisks(ParseMountTable(*mounts), m_machine);
    facts.systemFolder = m_machine.systemFolder();
    if (const std::optional<std::string> meminfo = m_machine.readTextFile("/proc/meminfo")) {
        facts.swapTotalKb = meminfoKb(*meminfo, "SwapTotal");
        facts.swapFreeKb = meminfoKb(*meminfo, "SwapFree");
    }
    facts.administrator = m_machine.isAdministrator();
    return facts;
}

}  // namespace murmur
