// Media types of attachments by file extension.
#include "mail/mime_part.h"
#include "platform/ascii_case.h"

#include <cctype>

namespace zel {

namespace {

// One table row: an upper-case extension without its dot, and the media type handed back
// unchanged.
struct TypeRow {
  // Compared exactly with the upper-cased extension, so a key must be stored in upper case to ever
  // match.
  std::string_view Key;
  // Returned with its letter case as written, as in "image/JPEG".
  std::string_view MediaType;
};

// First match wins; the types keep the case they are announced with.
constexpr TypeRow kTypeRows[] = {
    {"HTML", "text/html"},
    {"HTM", "text/html"},
    {"SHTML", "text/html"},
    {"CSS", "text/css"},
    {"XML", "text/xml"},
    {"JS", "application/x-javascript"},
    {"ATOM", "application/atom+xml"},
    {"RSS", "application/rss+xml"},
    {"MML", "text/mathml"},
    {"TXT", "text/plain"},
    {"JAD", "text/vnd.sun.j2me.app-descriptor"},
    {"WML", "text/vnd.wap.wml"},
    {"HTC", "text/x-component"},
    {"WBMP", "image/vnd.wap.wbmp"},
    {"ICO", "image/x-icon"},
    {"JNG", "image/x-jng"},
    {"SVG", "image/svg+xml"},
    {"JAR", "application/java-archive"},
    {"WAR", "application/java-archive"},
    {"EAR", "application/java-archive"},
    {"HQX", "application/mac-binhex40"},
    {"EPS", "application/postscript"},
    {"AI", "application/postscript"},
    {"DOC", "application/MSWord"},
    {"DOCX", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"DOTX", "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
    {"XLS", "application/vnd.ms-excel"},
    {"XLAM", "application/vnd.ms-excel.addin.macroEnabled.12"},
    {"XLSB", "application/vnd.ms-excel.sheet.binary.macroEnabled.12"},
    {"XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"XLTX", "application/vnd.openxmlformats-officedocument.spreadsheetml.template"},
    {"PPT", "application/vnd.ms-powerpoint"},
    {"PPTX", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"PPSX", "application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
    {"POTX", "application/vnd.openxmlformats-officedocument.presentationml.template"},
    {"WMLC", "application/vnd.wap.wmlc"},
    {"XHTML", "application/vnd.wap.xhtml+xml"},
    {"KML", "application/vnd.google-earth.kml+xml"},
    {"KMZ", "application/vnd.google-earth.kmz"},
    {"7Z", "application/x-7z-compressed"},
    {"TAR.GZ", "application/x-tar"},
    {"TGZ", "application/x-tar"},
    {"GZ", "application/x-gzip"},
    {"BZ2", "application/x-bzip2"},
    {"CCO", "application/x-cocoa"},
    {"JARDIFF", "application/x-java-archive-diff"},
    {"JNLP", "application/x-java-jnlp-file"},
    {"RUN", "application/x-makeself"},
    {"PL", "application/x-perl"},
    {"PM", "application/x-perl"},
    {"PRC", "application/x-pilot"},
    {"PDB", "application/x-pilot"},
    {"RAR", "application/x-rar-compressed"},
    {"RPM", "application/x-redhat-package-manager"},
    {"SEA", "application/x-sea"},
    {"SWF", "application/x-shockwave-flash"},
    {"SIT", "application/x-stuffit"},
    {"TCL", "application/x-tcl"},
    {"TK", "application/x-tcl"},
    {"DER", "application/x-x509-ca-cert"},
    {"PEM", "application/x-x509-ca-cert"},
    {"CRT", "application/x-x509-ca-cert"},
    {"XPI", "application/x-xpinstall"},
    {"DTD", "application/xml-dtd"},
    {"AU", "audio/basic"},
    {"AVI", "video/x-msvideo"},
    {"BMP", "image/x-ms-bmp"},
    {"EPS", "application/Postscript"},
    {"GIF", "image/GIF"},
    {"JPEG", "image/JPEG"},
    {"JPG", "image/JPEG"},
    {"MID", "audio/midi"},
    {"MOV", "video/quicktime"},
    {"MPEG", "video/MPEG"},
    {"MPG", "video/MPEG"},
    {"MP2", "audio/mpeg"},
    {"MP3", "audio/mpeg"},
    {"PDF", "application/PDF"},
    {"PNG", "image/PNG"},
    {"PS", "application/Postscript"},
    {"QT", "video/quicktime"},
    {"RA", "audio/x-realaudio"},
    {"RTF", "application/RTF"},
    {"SND", "audio/basic"},
    {"TIF", "image/TIFF"},
    {"TIFF", "image/TIFF"},
    {"WAV", "audio/x-wav"},
    {"WPD", "application/Wordperfect5.1"},
    {"ZIP", "application/ZIP"},
};
// std::size counts the rows at compile time and pins them at 89, so adding or removing a row fails
// to compile until this number follows.
static_assert(std::size(kTypeRows) == 89);

}  // namespace

// Example: "docs/Photo.Jpg" has the base "Photo.Jpg", the key "JPG" and so the type "image/JPEG".
std::string MediaTypeOfFileName(std::string_view file_name) {
  // The extension belongs to the last path component only.
  const size_t separator = file_name.find_last_of("/\\");
  // Both slash kinds count as separators, so a dot in a directory name never supplies the
  // extension.
  const std::string_view base =
      separator == std::string_view::npos ? file_name : file_name.substr(separator + 1);
  // Only the last dot counts, so "archive.tar.gz" gives the key "GZ" and "application/x-gzip".
  const size_t dot = base.rfind('.');
  // Without a dot the name is looked up whole, so a bare "pdf" gives "application/PDF"; a trailing
  // dot leaves an empty key, which matches no row.
  std::string key(dot == std::string_view::npos ? file_name : base.substr(dot + 1));
  // Upper-casing makes the lookup ignore the case of ASCII letters.
  key = AsciiUpperCase(key);
  // A plain scan in table order over the fixed rows keeps the first-match rule.
  for (const TypeRow& row : kTypeRows) {
    // A string copy is returned, since the row's view points into the constant table.
    if (row.Key == key) return std::string(row.MediaType);
  }
  // Any key with no row, empty ones included, falls back to the generic binary type.
  return "application/octet-stream";
}

}  // namespace zel
