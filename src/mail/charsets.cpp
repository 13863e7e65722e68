// Charset names and labels, code pages, byte-order marks and the choice of conversion engine.
#include "mail/charsets.h"

#include "mail/iconv_binding.h"
#include "platform/ascii_case.h"

#include <array>
#include <cctype>

namespace zel {

namespace {

using enum TMimeChar;

// Entry i spells the enumerator name of the TMimeChar whose value is i, so its position must
// follow the enumeration. MimeCharName reads it by index and MimeCharFromValueName scans it. It
// holds no MIME labels: those come from kNameRows.
constexpr std::array<std::string_view, kMimeCharCount> kValueNames = {
    "ISO_8859_1",  "ISO_8859_2",   "ISO_8859_3",   "ISO_8859_4",  "ISO_8859_5",  "ISO_8859_6",
    "ISO_8859_7",  "ISO_8859_8",   "ISO_8859_9",   "ISO_8859_10", "ISO_8859_13", "ISO_8859_14",
    "ISO_8859_15", "CP1250",       "CP1251",       "CP1252",      "CP1253",      "CP1254",
    "CP1255",      "CP1256",       "CP1257",       "CP1258",      "KOI8_R",      "CP895",
    "CP852",       "UCS_2",        "UCS_4",        "UTF_8",       "UTF_7",       "UTF_7mod",
    "UCS_2LE",     "UCS_4LE",      "UTF_16",       "UTF_16LE",    "UTF_32",      "UTF_32LE",
    "C99",         "JAVA",         "ISO_8859_16",  "KOI8_U",      "KOI8_RU",     "CP862",
    "CP866",       "MAC",          "MACCE",        "MACICE",      "MACCRO",      "MACRO",
    "MACCYR",      "MACUK",        "MACGR",        "MACTU",       "MACHEB",      "MACAR",
    "MACTH",       "ROMAN8",       "NEXTSTEP",     "ARMASCII",    "GEORGIAN_AC", "GEORGIAN_PS",
    "KOI8_T",      "MULELAO",      "CP1133",       "TIS620",      "CP874",       "VISCII",
    "TCVN",        "ISO_IR_14",    "JIS_X0201",    "JIS_X0208",   "JIS_X0212",   "GB1988_80",
    "GB2312_80",   "ISO_IR_165",   "ISO_IR_149",   "EUC_JP",      "SHIFT_JIS",   "CP932",
    "ISO_2022_JP", "ISO_2022_JP1", "ISO_2022_JP2", "GB2312",      "CP936",       "GB18030",
    "ISO_2022_CN", "ISO_2022_CNE", "HZ",           "EUC_TW",      "BIG5",        "CP950",
    "BIG5_HKSCS",  "EUC_KR",       "CP949",        "CP1361",      "ISO_2022_KR", "CP737",
    "CP775",       "CP853",        "CP855",        "CP857",       "CP858",       "CP860",
    "CP861",       "CP863",        "CP864",        "CP865",       "CP869",       "CP1125",
};

// One row of charset names for a value. Several rows may carry the same value: ISO_8859_1 is the
// target of the US-ASCII, 850 and 437 rows as well as its own, and UCS_2 has two rows.
struct NameRow {
  TMimeChar Value;
  // Matching compares whole space-separated words, so a name containing a space can never be
  // found. CharsetLabel returns only the text before the first space.
  std::string_view Names;  // upper case, separated by single spaces; the first is the MIME label
};

// Searched in order: the first row carrying a value gives its label, the first row naming a
// charset gives its value.
constexpr NameRow kNameRows[] = {
    {ISO_8859_1,
     "ISO-8859-1 CP819 IBM819 ISO-IR-100 ISO8859-1 ISO_8859-1 ISO_8859-1:1987 L1 "
     "LATIN1 CSISOLATIN1 ISO88591 ISOIR100"},
    {UTF_8, "UTF-8 UTF8"},
    {UCS_2, "ISO-10646-UCS-2 UCS-2 CSUNICODE"},
    {UCS_2, "UCS-2BE UNICODE-1-1 UNICODEBIG CSUNICODE11"},
    {UCS_2LE, "UCS-2LE UNICODELITTLE"},
    {UCS_4, "ISO-10646-UCS-4 UCS-4 CSUCS4"},
    {UCS_4, "UCS-4BE"},
    {UCS_4LE, "UCS-4LE"},
    {UTF_16, "UTF-16"},
    {UTF_16, "UTF-16BE"},
    {UTF_16LE, "UTF-16LE"},
    {UTF_32, "UTF-32"},
    {UTF_32, "UTF-32BE"},
    {UTF_32LE, "UTF-32LE"},
    {UTF_7, "UNICODE-1-1-UTF-7 UTF-7 CSUNICODE11UTF7 UTF7"},
    {C99, "C99"},
    {JAVA, "JAVA"},
    {ISO_8859_1,
     "US-ASCII ANSI_X3.4-1968 ANSI_X3.4-1986 ASCII CP367 IBM367 ISO-IR-6 ISO646-US "
     "ISO_646.IRV:1991 US CSASCII USASCII ISOIR6"},
    {ISO_8859_2,
     "ISO-8859-2 ISO-IR-101 ISO8859-2 ISO_8859-2 ISO_8859-2:1987 L2 LATIN2 "
     "CSISOLATIN2 ISO88592"},
    {ISO_8859_3,
     "ISO-8859-3 ISO-IR-109 ISO8859-3 ISO_8859-3 ISO_8859-3:1988 L3 LATIN3 "
     "CSISOLATIN3 ISO88593"},
    {ISO_8859_4,
     "ISO-8859-4 ISO-IR-110 ISO8859-4 ISO_8859-4 ISO_8859-4:1988 L4 LATIN4 "
     "CSISOLATIN4 ISO88594"},
    {ISO_8859_5,
     "ISO-8859-5 CYRILLIC ISO-IR-144 ISO8859-5 ISO_8859-5 ISO_8859-5:1988 "
     "CSISOLATINCYRILLIC ISO88595"},
    {ISO_8859_6,
     "ISO-8859-6 ARABIC ASMO-708 ECMA-114 ISO-IR-127 ISO8859-6 ISO_8859-6 "
     "ISO_8859-6:1987 CSISOLATINARABIC ISO88596"},
    {ISO_8859_7,
     "ISO-8859-7 ECMA-118 ELOT_928 GREEK GREEK8 ISO-IR-126 ISO8859-7 ISO_8859-7 "
     "ISO_8859-7:1987 ISO_8859-7:2003 CSISOLATINGREEK ISO88597"},
    {ISO_8859_8,
     "ISO-8859-8 HEBREW ISO-IR-138 ISO8859-8 ISO_8859-8 ISO_8859-8:1988 "
     "CSISOLATINHEBREW ISO88598"},
    {ISO_8859_9,
     "ISO-8859-9 ISO-IR-148 ISO8859-9 ISO_8859-9 ISO_8859-9:1989 L5 LATIN5 "
     "CSISOLATIN5 ISO88599"},
    {ISO_8859_10,
     "ISO-8859-10 ISO-IR-157 ISO8859-10 ISO_8859-10 ISO_8859-10:1992 L6 LATIN6 "
     "CSISOLATIN6 ISO885910"},
    {ISO_8859_13, "ISO-8859-13 ISO-IR-179 ISO8859-13 ISO_8859-13 L7 LATIN7 ISO885913"},
    {ISO_8859_14,
     "ISO-8859-14 ISO-CELTIC ISO-IR-199 ISO8859-14 ISO_8859-14 ISO_8859-14:1998 "
     "L8 LATIN8 ISO885914"},
    {ISO_8859_15,
     "ISO-8859-15 ISO-IR-203 ISO8859-15 ISO_8859-15 ISO_8859-15:1998 LATIN-9 "
     "LATIN9 ISO885915"},
    {ISO_8859_16,
     "ISO-8859-16 ISO-IR-226 ISO8859-16 ISO_8859-16 ISO_8859-16:2001 L10 LATIN10 "
     "ISO885916"},
    {KOI8_R, "KOI8-R CSKOI8R KOI8R"},
    {KOI8_U, "KOI8-U KOI8U"},
    {KOI8_RU, "KOI8-RU"},
    {CP1250, "WINDOWS-1250 CP1250 MS-EE WINDOWS1250"},
    {CP1251, "WINDOWS-1251 CP1251 MS-CYRL WINDOWS1251"},
    {CP1252, "WINDOWS-1252 CP1252 MS-ANSI WINDOWS1252 MSANSI"},
    {CP1253, "WINDOWS-1253 CP1253 MS-GREEK WINDOWS1253"},
    {CP1254, "WINDOWS-1254 CP1254 MS-TURK WINDOWS1254"},
    {CP1255, "WINDOWS-1255 CP1255 MS-HEBR WINDOWS1255"},
    {CP1256, "WINDOWS-1256 CP1256 MS-ARAB WINDOWS1256"},
    {CP1257, "WINDOWS-1257 CP1257 WINBALTRIM WINDOWS1257"},
    {CP1258, "WINDOWS-1258 CP1258 WINDOWS1258"},
    {ISO_8859_1, "850 CP850 IBM850 CSPC850MULTILINGUAL"},
    {CP862, "862 CP862 IBM862 CSPC862LATINHEBREW"},
    {CP866, "866 CP866 IBM866 CSIBM866"},
    {MAC, "MAC MACINTOSH MACROMAN CSMACINTOSH"},
    {MACCE, "MACCENTRALEUROPE"},
    {MACICE, "MACICELAND"},
    {MACCRO, "MACCROATIAN"},
    {MACRO, "MACROMANIA"},
    {MACCYR, "MACCYRILLIC"},
    {MACUK, "MACUKRAINE"},
    {MACGR, "MACGREEK"},
    {MACTU, "MACTURKISH"},
    {MACHEB, "MACHEBREW"},
    {MACAR, "MACARABIC"},
    {MACTH, "MACTHAI"},
    {ROMAN8, "HP-ROMAN8 R8 ROMAN8 CSHPROMAN8"},
    {NEXTSTEP, "NEXTSTEP"},
    {ARMASCII, "ARMSCII-8"},
    {GEORGIAN_AC, "GEORGIAN-ACADEMY"},
    {GEORGIAN_PS, "GEORGIAN-PS"},
    {KOI8_T, "KOI8-T"},
    {MULELAO, "MULELAO-1"},
    {CP1133, "CP1133 IBM-CP1133"},
    {TIS620, "TIS-620 ISO-IR-166 TIS620 TIS620-0 TIS620.2529-1 TIS620.2533-0 TIS620.2533-1"},
    {CP874, "CP874 WINDOWS-874"},
    {VISCII, "VISCII VISCII1.1-1 CSVISCII"},
    {TCVN, "TCVN TCVN-5712 TCVN5712-1 TCVN5712-1:1993"},
    {ISO_IR_14, "ISO-IR-14 ISO646-JP JIS_C6220-1969-RO JP CSISO14JISC6220RO"},
    {JIS_X0201, "JISX0201-1976 JIS_X0201 X0201 CSHALFWIDTHKATAKANA"},
    {JIS_X0208,
     "ISO-IR-87 JIS0208 JIS_C6226-1983 JIS_X0208 JIS_X0208-1983 JIS_X0208-1990 "
     "X0208 CSISO87JISX0208"},
    {JIS_X0212,
     "ISO-IR-159 JIS_X0212 JIS_X0212-1990 JIS_X0212.1990-0 X0212 "
     "CSISO159JISX02121990"},
    {GB1988_80, "CN GB_1988-80 ISO-IR-57 ISO646-CN CSISO57GB1988"},
    {GB2312_80, "CHINESE GB_2312-80 ISO-IR-58 CSISO58GB231280"},
    {ISO_IR_165, "CN-GB-ISOIR165 ISO-IR-165"},
    {ISO_IR_149, "ISO-IR-149 KOREAN KSC_5601 KS_C_5601-1987 KS_C_5601-1989 CSKSC56011987"},
    {EUC_JP, "EUC-JP EUCJP CSEUCPKDFMTJAPANESE EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE"},
    {SHIFT_JIS, "SHIFT-JIS MS_KANJI SHIFT_JIS SJIS CSSHIFTJIS"},
    {CP932, "CP932 IBM-943 WINDOWS-31J"},
    {ISO_2022_JP, "ISO-2022-JP CSISO2022JP ISO2022JP"},
    {ISO_2022_JP1, "ISO-2022-JP-1"},
    {ISO_2022_JP2, "ISO-2022-JP-2 CSISO2022JP2"},
    {GB2312, "CN-GB EUC-CN EUCCN GB2312 CSGB2312"},
    {CP936, "CP936 GBK MS936 WINDOWS-936"},
    {GB18030, "GB18030"},
    {ISO_2022_CN, "ISO-2022-CN CSISO2022CN"},
    {ISO_2022_CNE, "ISO-2022-CN-EXT"},
    {HZ, "HZ HZ-GB-2312"},
    {EUC_TW, "EUC-TW EUCTW CSEUCTW"},
    {BIG5, "BIG5 BIG-5 BIG-FIVE BIGFIVE CN-BIG5 CSBIG5"},
    {CP950, "CP950"},
    {BIG5_HKSCS, "BIG5-HKSCS BIG5HKSCS"},
    {EUC_KR, "EUC-KR EUCKR CSEUCKR"},
    {CP949, "CP949 UHC"},
    {CP1361, "CP1361 JOHAB"},
    {ISO_2022_KR, "ISO-2022-KR CSISO2022KR"},
    {ISO_8859_1, "437 CP437 IBM437 CSPC8CODEPAGE437"},
    {CP737, "CP737"},
    {CP775, "CP775 IBM775 CSPC775BALTIC"},
    {CP852, "852 CP852 IBM852 CSPCP852"},
    {CP853, "CP853"},
    {CP855, "855 CP855 IBM855 CSIBM855"},
    {CP857, "857 CP857 IBM857 CSIBM857"},
    {CP858, "CP858"},
    {CP860, "860 CP860 IBM860 CSIBM860"},
    {CP861, "861 CP-IS CP861 IBM861 CSIBM861"},
    {CP863, "863 CP863 IBM863 CSIBM863"},
    {CP864, "CP864 IBM864 CSIBM864"},
    {CP865, "865 CP865 IBM865 CSIBM865"},
    {CP869, "869 CP-GR CP869 IBM869 CSIBM869"},
    {CP1125, "CP1125"},
};
// Adding or removing a row must change this count, or the build stops here.
static_assert(std::size(kNameRows) == 113);

// Tells whether `name` is one whole word of `list`, not merely part of one. For list "UTF-8 UTF8"
// and name "UTF8": the first word is [0,5) "UTF-8". Then start is 6, find returns npos, end
// becomes min(npos,10) = 10, and substr(6,4) is "UTF8", a match. "UTF" would match nothing. After
// the last word, start becomes size+1, which ends the loop. The empty-name guard keeps an empty
// word, from a doubled or trailing space, from matching.
bool ListHoldsName(std::string_view list, std::string_view name) {
  if (name.empty()) return false;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(' ', start), list.size());
    if (list.substr(start, end - start) == name) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// A value outside the table gives an empty view rather than reading past the array.
std::string_view MimeCharName(TMimeChar value) {
  const auto index = static_cast<size_t>(value);
  return index < kValueNames.size() ? kValueNames[index] : std::string_view();
}

// Exact, case-sensitive and linear: "utf_8" fails where "UTF_8" succeeds. On failure `value` is
// left as it was, so callers must test the result.
bool MimeCharFromValueName(std::string_view name, TMimeChar& value) {
  for (size_t i = 0; i < kValueNames.size(); ++i) {
    if (kValueNames[i] == name) {
      value = static_cast<TMimeChar>(i);
      return true;
    }
  }
  return false;
}

// CP895 and UTF_7mod appear in no row, so they get fixed labels. These labels are chosen so that
// CharsetFromName maps them back: "CP-895" contains "895", and "mUTF-7" becomes "MUTF-7". Any
// other value takes the first word of its first row, e.g. UCS_2 gives "ISO-10646-UCS-2". A value
// in no row gives "ISO-8859-1".
std::string CharsetLabel(TMimeChar value) {
  if (value == CP895) return "CP-895";
  if (value == UTF_7mod) return "mUTF-7";
  for (const NameRow& row : kNameRows) {
    if (row.Value == value) return std::string(row.Names.substr(0, row.Names.find(' ')));
  }
  return "ISO-8859-1";
}

// The name is upper-cased first, so matching ignores ASCII case. Before the rows are searched, two
// substring tests run on the whole name. Any name containing "KAMENICKY" or "895" anywhere gives
// CP895, and any containing "MUTF-7" gives UTF_7mod. Otherwise the first row holding the name as a
// whole word wins. An empty or unknown name gives ISO_8859_1 rather than an error.
TMimeChar CharsetFromName(std::string_view name) {
  const std::string upper = AsciiUpperCase(name);
  if (upper.find("KAMENICKY") != std::string::npos || upper.find("895") != std::string::npos) {
    return CP895;
  }
  if (upper.find("MUTF-7") != std::string::npos) return UTF_7mod;
  for (const NameRow& row : kNameRows) {
    if (ListHoldsName(row.Names, upper)) return row.Value;
  }
  return ISO_8859_1;
}

// Maps Windows code page numbers to values. Several numbers share a result: 28591, 20127, 437 and
// 850 all give ISO_8859_1, and 0 and 1200 both give UCS_2LE. Any unlisted number falls to CP1252,
// including 1252 itself, which has no case of its own.
TMimeChar CharsetFromCodePage(int code_page) {
  switch (code_page) {
    case 65001: return UTF_8;
    case 65000: return UTF_7;
    case 28591:
    case 20127:
    case 437:
    case 850: return ISO_8859_1;
    case 1200:
    case 0: return UCS_2LE;
    case 1201: return UCS_2;
    case 12000: return UCS_4LE;
    case 12001: return UCS_4;
    case 28592: return ISO_8859_2;
    case 28593: return ISO_8859_3;
    case 28594: return ISO_8859_4;
    case 28595: return ISO_8859_5;
    case 28596: return ISO_8859_6;
    case 28597: return ISO_8859_7;
    case 28598: return ISO_8859_8;
    case 28599: return ISO_8859_9;
    case 28603: return ISO_8859_13;
    case 28605: return ISO_8859_15;
    case 1250: return CP1250;
    case 1251: return CP1251;
    case 1253: return CP1253;
    case 1254: return CP1254;
    case 1255: return CP1255;
    case 1256: return CP1256;
    case 1257: return CP1257;
    case 1258: return CP1258;
    case 20866: return KOI8_R;
    case 21866: return KOI8_U;
    case 852: return CP852;
    case 855: return CP855;
    case 857: return CP857;
    case 858: return CP858;
    case 860: return CP860;
    case 861: return CP861;
    case 862: return CP862;
    case 863: return CP863;
    case 864: return CP864;
    case 865: return CP865;
    case 866: return CP866;
    case 869: return CP869;
    case 737: return CP737;
    case 775: return CP775;
    case 874: return CP874;
    case 932: return CP932;
    case 936: return CP936;
    case 949: return CP949;
    case 950: return CP950;
    case 1361: return CP1361;
    case 10000: return MAC;
    case 10029: return MACCE;
    case 10079: return MACICE;
    case 10082: return MACCRO;
    case 10010: return MACRO;
    case 10007: return MACCYR;
    case 10017: return MACUK;
    case 10006: return MACGR;
    case 10081: return MACTU;
    case 10005: return MACHEB;
    case 10004: return MACAR;
    case 10021: return MACTH;
    case 20932:
    case 51932: return EUC_JP;
    case 50220: return ISO_2022_JP;
    case 51936: return GB2312;
    case 54936: return GB18030;
    case 52936: return HZ;
    case 51949: return EUC_KR;
    case 50225: return ISO_2022_KR;
    default: return CP1252;
  }
}

// Since 1252 reaches the default branch, this is always CP1252.
TMimeChar SystemCharset() { return CharsetFromCodePage(1252); }

// Returns marks for only these five values, with the big-endian forms first (UCS_2 is FE FF,
// UCS_2LE is FF FE). UTF_16, UTF_32, their LE forms and all one-byte sets give an empty string, so
// callers cannot tell "no mark" from "unknown".
std::string ByteOrderMark(TMimeChar value) {
  switch (value) {
    case UCS_2: return std::string("\xFE\xFF", 2);
    case UCS_4: return std::string("\x00\x00\xFE\xFF", 4);
    case UTF_8: return std::string("\xEF\xBB\xBF", 3);
    case UCS_2LE: return std::string("\xFF\xFE", 2);
    case UCS_4LE: return std::string("\xFF\xFE\x00\x00", 4);
    default: return std::string();
  }
}

// Goes through big-endian UCS-2 bytes in two stages, each trying iconv first and falling back to
// the built-in engine. Equal `from` and `to` return the input unchanged, without checking it.
std::string TranscodeText(std::string_view text, TMimeChar from, TMimeChar to) {
  if (from == to) return std::string(text);
  // Windows-1252, the system's own text, always goes through the system's own table.
  std::string ucs2;
  // Iconv decodes with //IGNORE unless the source is CP1252 or IconvConvert reports failure. In
  // either case the built-in decoder runs and each 16-bit unit is packed high byte first, e.g.
  // U+00E9 becomes the bytes 00 E9.
  if (from == CP1252 || !IconvConvert(text, CharsetLabel(from), "UCS-2BE//IGNORE", false, ucs2)) {
    const std::u16string units = DecodeToUcs2(text, from);
    ucs2.reserve(units.size() * 2);
    for (char16_t u : units) {
      ucs2 += static_cast<char>(u >> 8);
      ucs2 += static_cast<char>(u & 0xFF);
    }
  }
  std::string out;
  // Only UTF_7 gets the appended unit; UTF_7mod takes the ordinary path.
  const bool utf7 = to == UTF_7;
  // The two bytes form one UCS-2BE unit, 0x002D.
  if (utf7) ucs2.append("\0-", 2);  // closes an open Base64 run; the hyphen is removed below
  // Iconv encodes into the target's label with //IGNORE//TRANSLIT, except when the target is
  // CP1252, which always uses the built-in table.
  if (to != CP1252 &&
      IconvConvert(ucs2, "UCS-2BE", CharsetLabel(to) + "//IGNORE//TRANSLIT", true, out)) {
    // The appended unit encodes last, so the final byte of a non-empty result is taken to be its
    // hyphen.
    if (utf7 && !out.empty()) out.pop_back();
    return out;
  }
  // The appended unit is removed before the built-in fallback, which closes its own Base64 runs
  // with '-'.
  if (utf7) ucs2.resize(ucs2.size() - 2);
  // Rebuilds units two bytes at high byte first, e.g. 01 41 gives U+0141. An odd trailing byte is
  // dropped by the division.
  std::u16string units(ucs2.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(ucs2[2 * i]) << 8 |
                                     static_cast<unsigned char>(ucs2[2 * i + 1]));
  }
  return EncodeFromUcs2(units, to);
}

// Uses only the built-in engine, with no iconv attempt. Sets it does not cover decode through the
// ISO-8859-1 table.
std::string TranscodeTextBuiltIn(std::string_view text, TMimeChar from, TMimeChar to) {
  if (from == to) return std::string(text);
  return EncodeFromUcs2(DecodeToUcs2(text, from), to);
}

}  // namespace zel
