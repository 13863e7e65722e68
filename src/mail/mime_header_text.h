// Header texts of composed mail: RFC 2047 encoded words (Q form only), mailbox texts, the Date
// header's text, and the small text helpers the MIME classes share.
//
// EncodeHeaderText leaves a text that needs no encoding unchanged; otherwise it converts it to the
// target charset and writes it as encoded words separated by single spaces. Words are cut after an
// encoded space once longer than 32 characters, and also, so that no word outgrows the 75
// characters RFC 2047 allows, inside a long run without spaces once the word would pass 60
// characters (between whole escapes, and for UTF-8 between whole characters). Nothing here
// raises; every input byte is acceptable.
#pragma once

#include "mail/charsets.h"
#include "platform/day_count.h"

#include <string>
#include <string_view>

namespace zel {

// True when a byte of the text is a control byte, a byte 127-255 or one of " ( ) , / : ; < = > ? @
// [ \ ] (the header quoted-printable set without "_").
bool NeedsEncodedWords(std::string_view text);
// The text unchanged when it needs no encoding and has no run of over 400 bytes without a space;
// otherwise encoded words.
std::string EncodeHeaderText(std::string_view text, TMimeChar from, TMimeChar to);
// A display name as RFC 5322 allows it in a mailbox: printable ASCII as a quoted string (with a
// backslash before each double quote and backslash), anything else (8-bit or control bytes, very
// long runs) as encoded words standing on their own, escaped as a phrase requires. A reader gets
// back exactly the name.
std::string EncodeDisplayName(std::string_view name, TMimeChar from, TMimeChar to);
// Encoded display name + " <" + address + ">", or the bare address without a name.
std::string EncodeHeaderAddress(std::string_view mailbox, TMimeChar from, TMimeChar to);

// The address part of a mailbox text: inside its last "<...>" (the whole text without "<"),
// trimmed. A name may hold "<" and ">" of its own; only the last "<" opens the address. CR and LF
// bytes are dropped: an address never holds them, and the result goes into header lines.
std::string ExtractAddress(std::string_view mailbox);
// The display name: with an address part, the text before it, without a double quote opening it
// and the one closing it (inner quotes, "<", ">", "," and "\" stay); without an address part,
// between the first two double quotes, else inside "(...)". Trimmed.
std::string ExtractDisplayName(std::string_view mailbox);

// `q` + text with every `q` doubled + `q`.
std::string QuoteText(std::string_view text, char q);
// Removes leading and trailing bytes up to and including the space (controls and NUL too).
std::string TrimText(std::string_view text);
// 1-based position of the last `sub` lying wholly at or before 1-based position `end`, or 0.
size_t ReverseFind(std::string_view sub, std::string_view text, size_t end);

// "Tue, 8 Dec 2026 09:42:42 -0300" for a local date-time and the zone's offset from UTC in
// minutes (east positive).
std::string FormatMailDate(TDateTime local, int utc_offset_minutes);
// The same with the local zone's offset in force at that date-time.
std::string FormatMailDate(TDateTime local);
// "-0300", "+0000", "+0530".
std::string LocalZoneText(int utc_offset_minutes);
// The local zone's offset from UTC in minutes at a local date-time.
int LocalUtcOffsetMinutes(TDateTime local);

}  // namespace zel
