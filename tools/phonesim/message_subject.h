// The Subject of a stored message for listings: the header unfolded, RFC 2047 encoded words
// (B and Q; UTF-8, US-ASCII and ISO-8859-1) decoded, the result valid UTF-8.
//
// Threads: reentrant.
#pragma once

#include <string>
#include <string_view>

namespace phonesim {

// Empty when the message has no Subject header.
std::string MessageSubject(std::string_view mime);

}  // namespace phonesim
