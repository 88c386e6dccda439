// The phone's side of the two content types it exchanges with the PC:
//   "application/vnd.omads-email+xml"  <Email> with flags, dates and the message (emailitem)
//   "application/vnd.omads-folder+xml" <Folder> with the folder's name
// Both directions; the readers take outside input and never trust a size or an element order.
//
// Threads: reentrant.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/status.h"
#include "tools/phonesim/phone_store.h"

namespace phonesim {

inline constexpr const char* kEmailObjectType = "application/vnd.omads-email+xml";
inline constexpr const char* kFolderObjectType = "application/vnd.omads-folder+xml";

struct EmailObject {
    MessageFlags flags;
    std::string mime;  // the message's RFC 5322 bytes, decoded
};

// <Email> with every flag, the known dates and the message in base64.
std::string EncodeEmailObject(const std::string& mime, const MessageFlags& flags);
// Reads an <Email>: flags "TRUE" (any case) are set, anything else clear; emailitem by its enc
// attribute (base64, quoted-printable, or as it stands; the last two get CR LF line ends back,
// which XML parsing turns into LF). Error when the XML is malformed, the
// root is not Email, or there is no message content.
[[nodiscard]] platform::Status DecodeEmailObject(std::string_view bytes, EmailObject* out);

// <Folder><name>…</name></Folder>, name escaped. The phone keeps no other folder property.
std::string EncodeFolderObject(const std::string& name);
// The folder's name (not checked here: PhoneStore::IsValidFolderName decides whether it may
// touch the disk). Error when malformed, not a Folder, or without a name.
[[nodiscard]] platform::Status DecodeFolderObject(std::string_view bytes, std::string* name);

// Element text for the phone's objects: &, <, > and CR as references (platform::text).
std::string EscapeXml(std::string_view text);

}  // namespace phonesim
