// Test fixture pieces: zip packages made in the test with Python's zipfile (any name, any kind
// of entry, duplicates, a bomb), the layout `unzip -d` gives a package, and a folder tree read
// back with every file's bytes, for comparing what was laid out.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace widgetinstall::testing {

struct ZipEntry {
    std::string name;
    std::string data;
    unsigned mode = 0;  // Unix mode (type and permission bits); 0: a plain entry made on no system
};

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Hex(const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

inline int Run(const std::string& command) {
    return std::system(command.c_str());
}

// Writes `entries`, in order, as the zip archive `path` (deflated), with Python's zipfile.
inline void MakeZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    const std::filesystem::path listing = path.string() + ".entries";
    {
        std::ofstream out(listing);
        for (const ZipEntry& e : entries) {
            out << Hex(e.name) << ' ' << Hex(e.data) << ' ' << e.mode << '\n';
        }
    }
    const std::string script =
        "import sys, zipfile, warnings\n"
        "warnings.simplefilter('ignore')\n"
        "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for line in open(sys.argv[1]):\n"
        "        name, data, mode = line.split(' ')\n"
        "        info = zipfile.ZipInfo(bytes.fromhex(name).decode('utf-8', 'surrogateescape'))\n"
        "        info.compress_type = zipfile.ZIP_DEFLATED\n"
        "        if int(mode):\n"
        "            info.create_system = 3\n"
        "            info.external_attr = int(mode) << 16\n"
        "        z.writestr(info, bytes.fromhex(data))\n";
    const std::filesystem::path py = path.string() + ".py";
    std::ofstream(py) << script;
    ASSERT_EQ(Run("python3 '" + py.string() + "' '" + listing.string() + "' '" + path.string() + "'"), 0) << path;
    std::filesystem::remove(py);
    std::filesystem::remove(listing);
}

// A zip bomb: one entry `name` of `megabytes` MiB of zeros, deflated to about a thousandth.
inline void MakeZipBomb(const std::filesystem::path& path, const std::string& name, int megabytes) {
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    with z.open(sys.argv[2], 'w', force_zip64=True) as f:\n"
        "        block = bytes(1 << 20)\n"
        "        for _ in range(int(sys.argv[3])):\n"
        "            f.write(block)\n";
    const std::filesystem::path py = path.string() + ".py";
    std::ofstream(py) << script;
    ASSERT_EQ(Run("python3 '" + py.string() + "' '" + path.string() + "' '" + name + "' " + std::to_string(megabytes)),
              0);
    std::filesystem::remove(py);
}

// The names `zipinfo -1` lists: what the archive really holds, as a peer reads it.
inline std::vector<std::string> ZipNames(const std::filesystem::path& path) {
    std::vector<std::string> names;
    FILE* pipe = ::popen(("zipinfo -1 '" + path.string() + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return names;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string name(line);
        if (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        names.push_back(name);
    }
    ::pclose(pipe);
    return names;
}

// Every path below `root` (relative, "/"-separated) with its content; "/" for a folder and
// "-> target" for a symbolic link, so two layouts compare in one expectation.
inline std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::end(it);
         it.increment(ec)) {
        const std::string rel = std::filesystem::relative(it->path(), root).generic_string();
        if (it->is_symlink()) {
            out[rel] = "-> " + std::filesystem::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            out[rel] = "/";
        } else {
            out[rel] = ReadBytes(it->path());
        }
    }
    return out;
}

}  // namespace widgetinstall::testing
