/*
 * Parses the manifest with pugixml and walks the root's PATCH_PACKAGE children in document order,
 * filling one PackageOffer as it goes. CheckPackageFile only reads the file into text and hands
 * that text to CheckPackage.
 */
#include "updatecheck/core/package_check.h"

#include <pugixml.hpp>

#include "clientcommon/text_file_read.h"

namespace watchtower {
namespace {

// The element's text: every piece of character data directly inside it (text and CDATA).
std::string textOf(const pugi::xml_node& node) {
    std::string text;
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

}  // namespace

PackageOffer CheckPackage(std::string_view manifestXml, std::string_view country, std::string_view locale) {
    PackageOffer offer;
    pugi::xml_document doc;
    // The buffer is parsed by its length, so the view need not end in a NUL. A document without an
    // element, such as a bare prolog, also counts as invalid.
    if (!doc.load_buffer(manifestXml.data(), manifestXml.size(), pugi::parse_default, pugi::encoding_utf8) ||
        !doc.document_element()) {
        offer.outcome = PackageOffer::Outcome::kInvalidXml;
        return offer;
    }
    const pugi::xml_node root = doc.document_element();
    // For example, locale "1033" looks for the element x1033.
    const std::string noteElement = "x" + std::string(locale);
    for (const pugi::xml_node package : root.children("PATCH_PACKAGE")) {
        // This is set before the country test, so it ends as the last package's region whether or
        // not that package matched.
        offer.region = package.attribute("ZELREGION").value();
        if (offer.region != country) {
            continue;
        }
        offer.outcome = PackageOffer::Outcome::kFound;
        offer.version = textOf(package.child("PACKAGE_VERSION"));
        // Each RELEASE_NOTE overwrites the note. A missing language element is a null node, whose
        // text comes out empty.
        for (const pugi::xml_node note : package.children("RELEASE_NOTE")) {
            offer.releaseNote = textOf(note.child(noteElement.c_str()));
        }
    }
    return offer;
}

PackageOffer CheckPackageFile(const std::string& path, std::string_view country, std::string_view locale) {
    std::string text;
    if (!TEXT_FILE_ENCODER::CTextFileRead::ReadDocument(path, text)) {
        PackageOffer unreadable;
        unreadable.outcome = PackageOffer::Outcome::kInvalidXml;
        return unreadable;
    }
    return CheckPackage(text, country, locale);
}

}  // namespace watchtower
