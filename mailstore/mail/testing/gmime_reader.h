// Test helper: reads a stored message file with GMime, an independent MIME implementation, into
// its subject, sender and leaf parts (decoded).
#pragma once

#include <gmime/gmime.h>

#include <string>
#include <vector>

namespace mailtest {

// One non-container MIME part: its content type as type/subtype, its file name if it has one, and
// its body with the transfer encoding undone.
struct PeerLeaf {
    std::string type;
    std::string fileName;
    std::string data;
};

struct PeerMessage {
    bool parsed = false;
    std::string subject;
    std::string fromAddress;
    long long date = 0;  // the Date header, seconds since 1970 UTC (0 without one)
    std::vector<PeerLeaf> leaves;

    // Returns the first leaf whose file name matches exactly, or null when none does.
    const PeerLeaf* leafNamed(const std::string& name) const {
        for (const PeerLeaf& l : leaves) {
            if (l.fileName == name)
                return &l;
        }
        return nullptr;
    }
    // Only leaves without a file name match, so an attachment of the same type never hides the
    // body part.
    const PeerLeaf* leafOfType(const std::string& type) const {
        for (const PeerLeaf& l : leaves) {
            if (l.type == type && l.fileName.empty())
                return &l;
        }
        return nullptr;
    }
};

// Called by g_mime_message_foreach for each part. Multiparts are skipped, and `userData` must be
// the PeerMessage::leaves vector.
inline void CollectPeerLeaf(GMimeObject* /*parent*/, GMimeObject* part, gpointer userData) {
    if (!GMIME_IS_PART(part))
        return;
    PeerLeaf leaf;
    char* type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(part));
    leaf.type = type;
    g_free(type);
    if (const char* name = g_mime_part_get_filename(GMIME_PART(part)))
        leaf.fileName = name;
    if (GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part))) {
        GMimeStream* out = g_mime_stream_mem_new();
        g_mime_data_wrapper_write_to_stream(content, out);
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
        // The byte array belongs to the memory stream, so the data is copied before the stream is
        // released.
        leaf.data.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
        g_object_unref(out);
    }
    static_cast<std::vector<PeerLeaf>*>(userData)->push_back(std::move(leaf));
}

inline PeerMessage ReadWithGMime(const std::string& text) {
    // g_mime_init runs once per process, on the first call, through the local static's
    // initialiser.
    static const bool initialised = [] {
        g_mime_init();
        return true;
    }();
    (void)initialised;
    PeerMessage out;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    // When parsing fails, `parsed` stays false and every other field keeps its default.
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (message == nullptr)
        return out;
    out.parsed = true;
    if (const char* subject = g_mime_message_get_subject(message))
        out.subject = subject;
    InternetAddressList* from = g_mime_message_get_from(message);
    // Only the first From address is taken, and only when it is a mailbox rather than a group.
    if (from != nullptr && internet_address_list_length(from) > 0) {
        InternetAddress* ia = internet_address_list_get_address(from, 0);
        if (INTERNET_ADDRESS_IS_MAILBOX(ia))
            out.fromAddress = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
    }
    if (GDateTime* date = g_mime_message_get_date(message))
        out.date = g_date_time_to_unix(date);
    g_mime_message_foreach(message, CollectPeerLeaf, &out.leaves);
    g_object_unref(message);
    return out;
}

}  // namespace mailtest
