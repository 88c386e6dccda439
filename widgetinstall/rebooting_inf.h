// "Rebooting.inf": the files an install could not put in place, for the main program to put
// there when it next starts. An INI file with one section per deferred file, named by the
// downloaded file's name, holding "Source" (the downloaded file's full path), "Destination"
// (the full path it must replace) and "Register" (always "0"):
//
//   [clock_1.2.zip]
//   Source=/home/u/.local/share/Orvane/Zelwork/AppUpdate/clock_1.2.zip
//   Destination=/home/u/.local/share/Orvane/Zelwork/Widgets/Clock/clock_1.2.zip
//   Register=0
//
// Lines end with CR LF; reading takes any line end, and keys in any letter case, as the INI
// reader of the widgets' home system does. Sections and keys the file holds besides ours are
// kept as they are.
//
// A section name is a file name that cannot be taken for another line of the file: a name
// holding "[", "]" or "=" is never written. Two different files of the same name (two widgets
// with a "widget.dat" each) get sections of their own, the later one "widget.dat.2", so
// neither replaces the other.
//
// Threads: one object, one thread; the file is rewritten atomically.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win/file_system.h"
#include "platform/win/status.h"

namespace widgetinstall {

struct DeferredReplacement {
    std::string section;
    std::string source;
    std::string destination;
};

// True when `name` can name a section: a safe file name without "[", "]" or "=".
bool IsSectionName(std::string_view name);

class RebootingInf {
public:
    // Reads `path`; a missing file reads as empty. Failure when it exists but cannot be read.
    [[nodiscard]] static platform::Status Load(platform::FileSystem& fs, const std::filesystem::path& path,
                                               RebootingInf& out);
    static RebootingInf Parse(std::string_view text);
    // The file's text (empty when there are no sections).
    std::string Text() const;

    // Every section that names a source and a destination, in file order.
    std::vector<DeferredReplacement> Replacements() const;

    // Records that `source` is to replace `destination`, in the section named by the source's
    // file name (or the next free "name.N" when that section names another destination).
    // Failure, and nothing recorded, when the name cannot be a section name. `section` tells
    // the name used.
    [[nodiscard]] platform::Status Add(const std::string& source, const std::string& destination,
                                       std::string* section = nullptr);
    void Remove(std::string_view section);
    bool Empty() const { return m_sections.empty(); }

    // Writes the file atomically, making its folder; removes the file when no section is left.
    [[nodiscard]] platform::Status Save(platform::FileSystem& fs, const std::filesystem::path& path) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;  // in file order
        const std::string* find(std::string_view key) const;
        void set(std::string_view key, std::string value);
    };
    Section* section(std::string_view name);

    std::vector<Section> m_sections;
};

// Adds one deferred replacement to the file at `infPath` (read, added, saved).
[[nodiscard]] platform::Status RecordDeferredReplacement(platform::FileSystem& fs, const std::filesystem::path& infPath,
                                                         const std::string& source, const std::string& destination,
                                                         std::string* section = nullptr);

// What the start of the main program did with the file's sections.
struct AppliedReplacements {
    std::vector<DeferredReplacement> applied;                       // put in place; their sources removed
    std::vector<DeferredReplacement> dropped;                       // their source is gone: nothing can ever be applied
    std::vector<std::pair<DeferredReplacement, std::string>> kept;  // failed again (why); tried next start
};

// Puts every deferred file in place (copy beside, rename over: see copy_over.h), removes its
// source and its section, and saves what is left (the file goes when nothing is). A missing
// file applies nothing.
[[nodiscard]] platform::Status ApplyDeferredReplacements(platform::FileSystem& fs, const std::filesystem::path& infPath,
                                                         AppliedReplacements& out);

}  // namespace widgetinstall
