// The package check: which suite package the update manifest "ZEL_LIVEUPDATE.xml" offers the
// user's country, and its release note in the user's language.
//
// The manifest, as read: any root element; below it one PATCH_PACKAGE per offer with the
// attribute ZELREGION (a decimal country code, compared exactly with the "Country" setting), a
// PACKAGE_VERSION child and RELEASE_NOTE children holding one element per language named "x"
// followed by the decimal locale ("x1033", "x1042"). The manifest comes from a server: its
// texts are shown as plain text only.
//
// Threads: any; pure functions over their arguments (ReadManifestFile reads one file).
#pragma once

#include <string>
#include <string_view>

namespace watchtower {

struct PackageOffer {
    enum class Outcome {
        kFound,       // a package for the country: version and note below
        kNoPackage,   // the manifest parsed, no PATCH_PACKAGE for the country
        kInvalidXml,  // the manifest did not parse ("Invalid XML")
    };
    Outcome outcome = Outcome::kNoPackage;
    std::string version;      // PACKAGE_VERSION as written (the comparison trims it)
    std::string releaseNote;  // "#" marks a line break
    std::string region;       // ZELREGION of the last PATCH_PACKAGE examined
};

// Reads the manifest text. Of several packages for the country the last one wins, and so
// does the last RELEASE_NOTE of a package: one without the language's element leaves the
// note empty.
PackageOffer CheckPackage(std::string_view manifestXml, std::string_view country, std::string_view locale);

// Reads the downloaded manifest file as text (UTF-8, UTF-16 or ANSI, lines joined) and checks
// it. A file that cannot be read counts as a manifest that does not parse.
PackageOffer CheckPackageFile(const std::string& path, std::string_view country, std::string_view locale);

}  // namespace watchtower
