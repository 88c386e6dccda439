#include "mailstore/coupler/state_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "include/archive.h"

namespace {

// The smallest node record: two empty one-byte-length strings and two integers.
constexpr size_t kSmallestRecord = 2 * 1 + 2 * 4;

// How many more child slots may be reserved ahead of reading the children.
struct ReserveBudget {
    size_t left;
    size_t take(uint32_t count) {
        const size_t granted = std::min<size_t>(count, left);
        left -= granted;
        return granted;
    }
};

struct NodeHeader {
    std::string id;
    std::string value;
    int32_t isFolder = 0;
    uint32_t childCount = 0;
};

NodeHeader readHeader(zel::ArchiveReader& reader) {
    NodeHeader header;
    header.id = reader.readString();
    header.value = reader.readString();
    header.isFolder = reader.readInt32();
    header.childCount = reader.readUInt32();
    return header;
}

}  // namespace

std::string StateFile::Encode(const CDbTreeItem& root) {
    std::string bytes;
    zel::ArchiveWriter writer(bytes);
    std::vector<const CDbTreeItem*> stack{&root};
    while (!stack.empty()) {
        const CDbTreeItem* node = stack.back();
        stack.pop_back();
        writer.writeString(node->id);
        writer.writeString(node->value);
        writer.writeInt32(node->isFolder);
        writer.writeUInt32(static_cast<uint32_t>(node->children.size()));
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    return bytes;
}

platform::Status StateFile::Decode(std::string_view bytes, CDbTreeItem& root) {
    zel::ArchiveReader reader(bytes);
    // Each open folder with the number of its children still to read.
    struct Open {
        CDbTreeItem* node;
        uint32_t remaining;
    };
    std::vector<Open> open;
    // Child arrays are sized from the stored counts up front, but the counts come from the file:
    // all of them together get room for no more nodes than the bytes can hold, so a damaged
    // count never makes memory grow faster than the file.
    ReserveBudget reserveBudget{bytes.size() / kSmallestRecord};
    try {
        NodeHeader header = readHeader(reader);
        root.id = std::move(header.id);
        root.value = std::move(header.value);
        root.isFolder = header.isFolder;
        root.children.reserve(root.children.size() + reserveBudget.take(header.childCount));
        open.push_back({&root, header.childCount});
        while (!open.empty()) {
            if (open.back().remaining == 0) {
                open.pop_back();
                continue;
            }
            --open.back().remaining;
            NodeHeader child = readHeader(reader);
            CDbTreeItem* node = open.back().node->AppendChild(
                std::make_unique<CDbTreeItem>(std::move(child.id), std::move(child.value), child.isFolder));
            if (child.childCount > 0) {
                node->children.reserve(reserveBudget.take(child.childCount));
                if (open.size() > kMaxDepth) {
                    return platform::Status::Error("state tree nests deeper than the limit at byte " +
                                                   std::to_string(reader.position()));
                }
                open.push_back({node, child.childCount});
            }
        }
    } catch (const zel::ArchiveEof&) {
        return platform::Status::Error("state file ends early at byte " + std::to_string(reader.position()));
    }
    if (!reader.atEnd()) {
        return platform::Status::Error("trailing bytes after the state tree at byte " +
                                       std::to_string(reader.position()));
    }
    return platform::Status::Ok();
}
