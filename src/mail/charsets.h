// Character set vocabulary of the mail path and the conversion between character sets.
//
// `TMimeChar` lists the 108 character sets a mail text may be held in or sent as; its value names
// (`MimeCharName`) are what the mail component's charset properties store. `CharsetLabel` gives
// the MIME label written into composed mail, `CharsetFromName` reads a label or alias back.
//
// `TranscodeText` converts bytes from one character set to another through a 16-bit intermediate
// (big-endian UCS-2). It first asks the system's iconv (glibc) and falls back to the built-in
// engine (tables for the first 25 one-byte sets, the Unicode forms, UTF-7 and IMAP's modified
// UTF-7) when iconv cannot convert between the two sets. Conversion never fails: bytes that cannot
// be decoded are dropped (iconv) or become U+FFFD (built-in), characters the target lacks are
// transliterated (iconv) or become "_" (built-in). Equal source and target return the input
// unchanged. Everything here is safe on any input bytes and safe to call from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

enum class TMimeChar : std::uint8_t {
  ISO_8859_1,
  ISO_8859_2,
  ISO_8859_3,
  ISO_8859_4,
  ISO_8859_5,
  ISO_8859_6,
  ISO_8859_7,
  ISO_8859_8,
  ISO_8859_9,
  ISO_8859_10,
  ISO_8859_13,
  ISO_8859_14,
  ISO_8859_15,
  CP1250,
  CP1251,
  CP1252,
  CP1253,
  CP1254,
  CP1255,
  CP1256,
  CP1257,
  CP1258,
  KOI8_R,
  CP895,
  CP852,
  UCS_2,
  UCS_4,
  UTF_8,
  UTF_7,
  UTF_7mod,
  UCS_2LE,
  UCS_4LE,
  UTF_16,
  UTF_16LE,
  UTF_32,
  UTF_32LE,
  C99,
  JAVA,
  ISO_8859_16,
  KOI8_U,
  KOI8_RU,
  CP862,
  CP866,
  MAC,
  MACCE,
  MACICE,
  MACCRO,
  MACRO,
  MACCYR,
  MACUK,
  MACGR,
  MACTU,
  MACHEB,
  MACAR,
  MACTH,
  ROMAN8,
  NEXTSTEP,
  ARMASCII,
  GEORGIAN_AC,
  GEORGIAN_PS,
  KOI8_T,
  MULELAO,
  CP1133,
  TIS620,
  CP874,
  VISCII,
  TCVN,
  ISO_IR_14,
  JIS_X0201,
  JIS_X0208,
  JIS_X0212,
  GB1988_80,
  GB2312_80,
  ISO_IR_165,
  ISO_IR_149,
  EUC_JP,
  SHIFT_JIS,
  CP932,
  ISO_2022_JP,
  ISO_2022_JP1,
  ISO_2022_JP2,
  GB2312,
  CP936,
  GB18030,
  ISO_2022_CN,
  ISO_2022_CNE,
  HZ,
  EUC_TW,
  BIG5,
  CP950,
  BIG5_HKSCS,
  EUC_KR,
  CP949,
  CP1361,
  ISO_2022_KR,
  CP737,
  CP775,
  CP853,
  CP855,
  CP857,
  CP858,
  CP860,
  CP861,
  CP863,
  CP864,
  CP865,
  CP869,
  CP1125,
};

inline constexpr int kMimeCharCount = 108;

// The value's own name as written above ("UTF_8", "CP1252").
std::string_view MimeCharName(TMimeChar value);
// The value of such a name (exact match); false when there is none.
bool MimeCharFromValueName(std::string_view name, TMimeChar& value);

// MIME label: the first name of the first table row carrying the value ("UTF-8", "WINDOWS-1252");
// CP895 gives "CP-895", UTF_7mod "mUTF-7".
std::string CharsetLabel(TMimeChar value);
// The value of a label or alias, compared upper-cased; unknown names give ISO_8859_1.
TMimeChar CharsetFromName(std::string_view name);

// The character set of a Windows code page number; unknown code pages give CP1252.
TMimeChar CharsetFromCodePage(int code_page);
// The character set system texts are held in: this system's code page is Windows-1252.
TMimeChar SystemCharset();

// The byte-order mark written before a text of this set (empty for most sets).
std::string ByteOrderMark(TMimeChar value);

// Converts `text` from `from` to `to` (iconv first, built-in engine otherwise).
std::string TranscodeText(std::string_view text, TMimeChar from, TMimeChar to);
// The built-in engine alone, whatever iconv could do.
std::string TranscodeTextBuiltIn(std::string_view text, TMimeChar from, TMimeChar to);

// The two steps of the built-in engine. The intermediate is big-endian 16-bit units; characters
// above U+FFFF travel as surrogate pairs.
std::u16string DecodeToUcs2(std::string_view text, TMimeChar from);
std::string EncodeFromUcs2(std::u16string_view text, TMimeChar to);

}  // namespace zel
