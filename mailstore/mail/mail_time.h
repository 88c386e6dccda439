// The time texts of the mail manager.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mailstore/mime/mime_headers.h"
#include "platform/mapi/prop_value.h"

// A message's change key: the time in local time as "%04d%02d%02d:%02d%02d%02d".
std::string ChangeKeyFromFileTime(mapi::FileTime time);
// The change key the e-mail data source gives a message: its last modification time as above,
// followed by "+S" when it is read. Maildir clients mark a message read by renaming its file,
// which leaves the modification time alone; a move renames it too, and changes neither part.
std::string MessageChangeKey(mapi::FileTime lastModified, int32_t messageFlags);
// The e-mail object's date text: the time in UTC as "%04d%02d%02dT%02d%02d%02dZ".
std::string ZuluTextFromFileTime(mapi::FileTime time);
// A calendar time read as UTC, shifted back by `zoneSeconds` (east of UTC positive); nullopt
// for dates the store cannot hold.
std::optional<mapi::FileTime> FileTimeFromUtc(const MimeDateTime& time, long zoneSeconds = 0);
// The zone of a date header's value: its last word when that is "+HHMM" or "-HHMM", in
// seconds east of UTC; 0 otherwise ("GMT", "UT", missing).
long HeaderZoneSeconds(std::string_view value);
