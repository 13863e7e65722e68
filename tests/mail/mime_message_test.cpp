// Composition of MIME messages: every message composed here is also read back by Python's email
// package (the reference parser); the byte-level rules (folding, encoded words, Base64 line
// length, header order) are checked on the lines themselves.
#include "mail/mime_message.h"
#include "mail/charsets.h"
#include "mail/codecs.h"
#include "mail/mime_header_text.h"
#include "mime_peer.h"
#include "platform/ansi_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel {
namespace {

using enum TMimeChar;
using test::ParseWithPython;

// Tests for MIME message composition, checked both as exact text and as what a reference reader
// gets back. ComposeNotification builds a message the way the mail component does: header fields,
// a Multipart/mixed root and one text part. The part is then encoded, given its headers, and the
// whole message is composed into message.Lines, in that order. The other tests exercise the pieces
// this path relies on: encoded words, mailbox splitting, dates, folding, quoted-printable cutting,
// body encoding, part headers, media types, header order, nested trees and boundaries. kBom holds
// the three bytes every converted UTF-8 body starts with.
const std::string kBom = "\xEF\xBB\xBF";

// If either part of the date is invalid, the EXPECT fails the test but a value is still returned,
// with that part left at 0.
TDateTime MakeDate(int y, int mo, int d, int h, int mi, int s) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(y, mo, d, date));
  EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, time));
  return CombineDateTime(date, time);
}

// Inputs to ComposeNotification. The defaults give a fixed sender address, a Base64 body and a
// text/html part, so most cases set only the text fields.
struct MailInput {
  std::string Subject;   // Windows-1252
  std::string FromName;  // Windows-1252
  std::string From = "fechamento@loja.example";
  // Each entry is a whole mailbox and may carry a quoted display name.
  std::vector<std::string> To;
  std::string Body;  // Windows-1252
  TMimeEncoding Encoding = ME_BASE64;
  std::string Subtype = "html";
};

// Composes as the mail component does: a Multipart/mixed root with one converted text part.
std::vector<std::string> ComposeNotification(const MailInput& in, TMimeMessage& message) {
  // Clearing first lets a caller pass in a message that has already been composed.
  message.Clear();
  TMessageHeader& header = message.Header();
  header.CharsetCode = UTF_8;
  header.TargetCharset = CP1252;
  header.Subject = in.Subject;
  // The name is wrapped in quotes as it stands. Any quotes or specials inside it are left to
  // header encoding, and ArbitraryBytesReadBackWithBothBodyEncodings checks that the reader still
  // gets the whole name back.
  header.From = in.FromName.empty() ? in.From : "\"" + in.FromName + "\" <" + in.From + ">";
  header.ToList = in.To;
  header.XMailer = "Closing Notifier";
  // A fixed date keeps the Date line predictable, except for the local zone.
  header.Date = MakeDate(2026, 12, 8, 9, 42, 42);
  TMimePart& root = message.NewMultipart("mixed");
  root.CharsetCode = UTF_8;
  root.TargetCharset = CP1252;
  // A part created with the root as its parent becomes the root's only child.
  TMimePart& text = message.NewPart(&root);
  text.DecodedLines = in.Body;
  text.SetPrimary("text");
  text.Secondary = in.Subtype;
  text.Description = "HTML text";
  text.Disposition = "inline";
  text.CharsetCode = UTF_8;
  text.TargetCharset = CP1252;
  // With this flag on, EncodeBody turns the Windows-1252 text (TargetCharset) into UTF-8
  // (CharsetCode) and puts kBom in front. Under ME_7BIT it does not, as EncodeBodyRules shows.
  text.ConvertCharset = true;
  text.EncodingCode = in.Encoding;
  // Order matters. EncodeBody can change EncodingCode, as when a UU binary part becomes Base64,
  // and BuildHeaders writes Content-Transfer-Encoding from it. Compose must come last to gather
  // the finished parts.
  text.EncodeBody();
  text.BuildHeaders();
  message.Compose();
  return message.Lines;
}

// Returns lines.size() when nothing matches, so callers compare against the size. Adding 2 to a
// miss also lands past the end, which the later ASSERT_LT catches.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return i;
  }
  return lines.size();
}

TEST(MimeCompose, ClosingNotificationLinesAndStructure) {
  MailInput in;
  in.Subject = Ansi("Dovazodudo ra Vazazud não efetuado");
  in.FromName = "DOVAZODUDO RA VAZAZUD";
  in.To = {"\"" + Ansi("José Conceição") + "\" <jose@loja.example>", "gerente@loja.example"};
  in.Body = Ansi("<html><body>Fechamento concluído às 18h — €</body></html>\r\n");
  TMimeMessage message;
  const std::vector<std::string> lines = ComposeNotification(in, message);
  // The boundary is generated at compose time, so the expected lines are built from the one the
  // message actually used.
  const std::string boundary = message.MessagePart.Boundary;

  // The To entry here is the unfolded, quoted form; the two lines below correct it before the
  // comparison.
  const std::vector<std::string> expected_head = {
      "From: \"DOVAZODUDO RA VAZAZUD\" <fechamento@loja.example>",
      "To: \"=?UTF-8?Q?Jos=C3=A9_Concei=C3=A7=C3=A3o?=\" <jose@loja.example>, "
      "gerente@loja.example",
      "Subject: =?UTF-8?Q?Dovazodudo_ra_Vazazud_n=C3=A3o_efetuado?=",
      "Date: Tue, 8 Dec 2026 09:42:42 " +
          LocalZoneText(LocalUtcOffsetMinutes(message.Header().Date)),
      "MIME-Version: 1.0",
      "X-mailer: Closing Notifier",
      "Content-type: Multipart/mixed; boundary=\"" + boundary + "\"",
      "Content-Description: Multipart message",
      "",
      "--" + boundary,
      "Content-type: text/html; charset=UTF-8",
      "Content-Transfer-Encoding: Base64",
      "Content-Disposition: inline",
      "Content-Description: HTML text",
      "",
  };
  // The To line is 96 characters: it folds after the comma.
  std::vector<std::string> expected = expected_head;
  // The written To drops the quotes around the encoded word, because a reader would not decode it
  // inside quotes. The mailbox after the comma becomes its own continuation line, which shifts
  // every later expected line by one.
  expected[1] = "To: =?UTF-8?Q?Jos=C3=A9_Concei=C3=A7=C3=A3o?= <jose@loja.example>,";
  expected.insert(expected.begin() + 2, " gerente@loja.example");
  // This guarantees at least one body line plus the closing delimiter before anything is indexed
  // past the headers.
  ASSERT_GT(lines.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  EXPECT_EQ(lines.back(), "--" + boundary + "--");
  // The body lines: Base64 of the mark and the UTF-8 text, 72 characters but the last.
  std::string base64;
  // Walks from the first body line up to, but not including, the closing delimiter.
  for (size_t i = expected.size(); i + 1 < lines.size(); ++i) {
    // Only the last body line may be shorter. 72 Base64 characters carry 54 bytes.
    if (i + 2 < lines.size()) {
      EXPECT_EQ(lines[i].size(), 72u);
    }
    EXPECT_LE(lines[i].size(), 72u);
    base64 += lines[i];
  }
  // The part's text is converted from Windows-1252 and marked, so the decoded Base64 must equal
  // the mark plus the UTF-8 text.
  const std::string utf8_body = kBom + AnsiToUtf8(in.Body);
  EXPECT_EQ(DecodeBase64(base64), utf8_body);

  // The reader's results come back as a map keyed by dotted paths: from.N and to.N for mailboxes,
  // p for the root, p.N for its parts, header.N for the Nth field name.
  auto parsed = ParseWithPython(lines);
  EXPECT_EQ(parsed["subject"], "Dovazodudo ra Vazazud n\xC3\xA3o efetuado");
  EXPECT_EQ(parsed["from.0.name"], "DOVAZODUDO RA VAZAZUD");
  EXPECT_EQ(parsed["from.0.addr"], "fechamento@loja.example");
  EXPECT_EQ(parsed["to.0.name"], AnsiToUtf8(Ansi("José Conceição")));
  EXPECT_EQ(parsed["to.0.addr"], "jose@loja.example");
  EXPECT_EQ(parsed["to.1.addr"], "gerente@loja.example");
  EXPECT_EQ(parsed["p.type"], "multipart/mixed");
  EXPECT_EQ(parsed["p.count"], "1");
  EXPECT_EQ(parsed["p.0.type"], "text/html");
  EXPECT_EQ(parsed["p.0.charset"], "utf-8");
  EXPECT_EQ(parsed["p.0.disposition"], "inline");
  EXPECT_EQ(parsed["p.0.description"], "HTML text");
  EXPECT_EQ(parsed["p.0.body"], utf8_body);
  // Fields are counted, not lines. The folded To is still field 1, so Content-Description, the
  // eighth field, is header.7.
  EXPECT_EQ(parsed["header.0"], "From");
  EXPECT_EQ(parsed["header.7"], "Content-Description");
}

// Any bytes in subject, name and body: the parser reads back exactly the converted text, and no
// line grows past 998 octets.
TEST(MimeCompose, ArbitraryBytesReadBackWithBothBodyEncodings) {
  // Every byte except NUL; the NUL case has its own entry below.
  std::string all_bytes;
  for (int b = 1; b < 256; ++b) all_bytes += static_cast<char>(b);
  // Every seventh byte is non-ASCII, so the whole 100 KB run has to be encoded and split into many
  // encoded words with no space to fold at.
  std::string long_word(100 * 1024, 'x');
  for (size_t i = 0; i < long_word.size(); i += 7) long_word[i] = '\xE7';  // ç
  struct Case {
    std::string name, subject, from_name, body;
  };
  const Case cases[] = {
      {"all bytes", "a" + all_bytes + "z", Ansi("Ana \"Zé\" Luíza, (ger.)"), all_bytes},
      {"quoted name", "s", Ansi("Luíza Souza, (ger.); [loja]: 1"), "b"},
      {"100 KB word", long_word, long_word.substr(0, 300), long_word},
      {"lone CR and NUL", std::string("x\ry\0z", 5), std::string("n\0m", 3),
       std::string("l1\rl2\nl3\r\nl4\0end", 16)},
      {"ASCII specials", "Total: 12, itens; ok?", "Loja [1] <a>", "=3D a=b ? _ \t"},
      {"spaces at the end", "fim ", "nome ", "linha com espa\xE7o \r\nfim  "},
  };
  // Each case runs under both body encodings, labelled so a failure names the case and the
  // encoding.
  for (const Case& c : cases) {
    for (TMimeEncoding encoding : {ME_BASE64, ME_QUOTED_PRINTABLE}) {
      SCOPED_TRACE(c.name + (encoding == ME_BASE64 ? " base64" : " quoted-printable"));
      MailInput in;
      in.Subject = c.subject;
      in.FromName = c.from_name;
      in.To = {"destino@loja.example"};
      in.Body = c.body;
      in.Encoding = encoding;
      TMimeMessage message;
      const std::vector<std::string> lines = ComposeNotification(in, message);
      // 998 octets is the RFC 5322 line limit. A CR or LF inside a line would break the message's
      // line structure.
      for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 998u);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
      }
      // The body lines after the part's header: Base64 at 72, quoted-printable at 78 + "=".
      const size_t body_start = IndexOf(lines, "Content-Description: HTML text") + 2;
      ASSERT_LT(body_start, lines.size());
      // The last line is the closing delimiter and is left out. 79 allows 78 characters plus the
      // soft-break "=".
      for (size_t i = body_start; i + 1 < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), encoding == ME_BASE64 ? 72u : 79u) << "line " << i;
      }
      auto parsed = ParseWithPython(lines);
      const std::string body = TranscodeText(c.body, CP1252, UTF_8);
      // Base64 carries the text as it is; quoted-printable lines come back joined by CR LF.
      std::string expected_body = kBom;
      // Base64 returns the bytes exactly. Under quoted-printable, each line break that
      // SplitTextLines recognises comes back as CR LF, whatever it was in the input.
      if (encoding == ME_BASE64) {
        expected_body += body;
      } else {
        const std::vector<std::string> body_lines = SplitTextLines(body);
        for (size_t i = 0; i < body_lines.size(); ++i) {
          expected_body += (i > 0 ? "\r\n" : "") + body_lines[i];
        }
      }
      // Compared as booleans: the values are too long to print.
      EXPECT_TRUE(parsed["p.0.body"] == expected_body);
      // The subject must survive encoding and folding as the UTF-8 form of the Windows-1252 input.
      EXPECT_TRUE(parsed["subject"] == TranscodeText(c.subject, CP1252, UTF_8));
      // The reader gets back the whole name (trimmed) and the sender's address, whatever the
      // name holds. A name too long for one encoded word comes in several; this reader puts a
      // space between them where RFC 2047 has none, so that one is compared without spaces.
      std::string name = parsed["from.0.name"];
      std::string expected_name = TranscodeText(TrimText(c.from_name), CP1252, UTF_8);
      if (c.name == "100 KB word") {
        std::erase(name, ' ');
        std::erase(expected_name, ' ');
      }
      EXPECT_TRUE(name == expected_name) << name.substr(0, 80);
      EXPECT_EQ(parsed["from.0.addr"], "fechamento@loja.example");
      // A NUL byte is not printable in any form a header offers.
      EXPECT_EQ(parsed["defects"], c.name == "lone CR and NUL" ? "NonPrintableDefect" : "");
      EXPECT_EQ(parsed["p.0.type"], "text/html");
    }
  }
}

// Letters, spaces and _-.! pass as plain text; a colon or comma forces an encoded word. For
// example, "Total: 12" becomes Total=3A_12, with the space written as "_".
TEST(HeaderText, EncodedWordRules) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"Dovazodudo ra Vazazud", "Dovazodudo ra Vazazud"},
      {"a_b-c.d!e", "a_b-c.d!e"},
      {"Total: 12", "=?UTF-8?Q?Total=3A_12?="},
      {"a,b", "=?UTF-8?Q?a=2Cb?="},
      {Ansi("Dovazodudo ra Vazazud não efetuado"),
       "=?UTF-8?Q?Dovazodudo_ra_Vazazud_n=C3=A3o_efetuado?="},
      // Cut after the encoded space that makes the chunk longer than 32.
      {Ansi("Relatório de fechamento diário da loja número um"),
       "=?UTF-8?Q?Relat=C3=B3rio_de_fechamento_di=C3=A1rio_?= "
       "=?UTF-8?Q?da_loja_n=C3=BAmero_um?="},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeHeaderText(c.text, CP1252, UTF_8), c.expected);
  // The third argument names the charset of the word. With Windows-1252 there, é stays a single
  // byte, =E9.
  EXPECT_EQ(EncodeHeaderText(Ansi("é"), CP1252, CP1252), "=?WINDOWS-1252?Q?=E9?=");

  // A run without spaces is cut into words of at most 75 characters, never inside a character.
  const std::string words = EncodeHeaderText(std::string(200, '\xE3'), CP1252, UTF_8);
  size_t start = 0, count = 0;
  while (start < words.size()) {
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(start, end - start);
    EXPECT_LE(word.size(), 60u) << word;
    EXPECT_EQ(word.rfind("=?UTF-8?Q?", 0), 0u);
    // A word ending in "=C3?=" would have split a two-byte character across words.
    EXPECT_EQ(word.find("=C3?="), std::string::npos) << "character split: " << word;
    ++count;
    start = end + 1;
  }
  EXPECT_GT(count, 5u);
  // A plain run fills each word to 60 characters.
  EXPECT_EQ(EncodeHeaderText(std::string(100, 'a') + ":", CP1252, UTF_8),
            "=?UTF-8?Q?" + std::string(48, 'a') + "?= =?UTF-8?Q?" + std::string(48, 'a') +
                "?= =?UTF-8?Q?aaaa=3A?=");
}

TEST(HeaderText, Mailboxes) {
  struct Case {
    std::string mailbox, name, address;
  };
  // With no angle brackets the whole text is the address, and a parenthesised comment also becomes
  // the name. An unclosed "<" or quote takes the rest of the text.
  const Case cases[] = {
      {"\"DOVAZODUDO RA VAZAZUD\" <a@b.c>", "DOVAZODUDO RA VAZAZUD", "a@b.c"},
      {"  Fulano de Tal <f@x.y> ", "Fulano de Tal", "f@x.y"},
      {"f@x.y (Fulano)", "Fulano", "f@x.y (Fulano)"},
      {"f@x.y", "", "f@x.y"},
      {"<f@x.y", "", "f@x.y"},
      {"\"sem fim <a@b>", "sem fim", "a@b"},
      {"", "", ""},
      // A name may hold "<", ">", quotes, commas and backslashes: the address is in the last <...>.
      {"\"Loja <Centro> Jo\xE3o\" <loja@x.y>", "Loja <Centro> Jo\xE3o", "loja@x.y"},
      {"Loja <Centro> Jo\xE3o <loja@x.y>", "Loja <Centro> Jo\xE3o", "loja@x.y"},
      {"\"Ana \"Aninha\" Souza\" <a@b.c>", "Ana \"Aninha\" Souza", "a@b.c"},
      {"Souza, Ana \\ Filial > 2 <a@b.c>", "Souza, Ana \\ Filial > 2", "a@b.c"},
      // A line break never reaches a header line.
      {"<a@b\r\n>", "", "a@b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractDisplayName(c.mailbox), c.name) << c.mailbox;
    EXPECT_EQ(ExtractAddress(c.mailbox), c.address) << c.mailbox;
  }
  // A name that is all printable ASCII passes through unchanged, quotes included.
  EXPECT_EQ(EncodeHeaderAddress("\"DOVAZODUDO RA VAZAZUD\" <a@b.c>", CP1252, UTF_8),
            "\"DOVAZODUDO RA VAZAZUD\" <a@b.c>");
  // Encoded words stand on their own (inside quotes a reader would not decode them), escaped
  // as a phrase requires; printable ASCII goes in a quoted string with its own quotes escaped.
  EXPECT_EQ(EncodeHeaderAddress(Ansi("\"João\" <j@b.c>"), CP1252, UTF_8),
            "=?UTF-8?Q?Jo=C3=A3o?= <j@b.c>");
  // The ASCII run stays a quoted string and the non-ASCII word becomes a separate encoded word
  // outside the quotes.
  EXPECT_EQ(EncodeHeaderAddress(Ansi("\"Loja <Centro> João\" <j@b.c>"), CP1252, UTF_8),
            "\"Loja <Centro>\" =?UTF-8?Q?Jo=C3=A3o?= <j@b.c>");
  // Inner quotes and backslashes are escaped with a backslash: A\B becomes \"A\\B\".
  EXPECT_EQ(EncodeHeaderAddress("\"Ana \"A\\B\" Souza\" <a@b.c>", CP1252, UTF_8),
            "\"Ana \\\"A\\\\B\\\" Souza\" <a@b.c>");
  EXPECT_EQ(EncodeHeaderAddress("j@b.c", CP1252, UTF_8), "j@b.c");
  // QuoteText doubles the quote character instead of backslash-escaping it, unlike the phrase
  // quoting above.
  EXPECT_EQ(QuoteText("a\"b", '"'), "\"a\"\"b\"");
}

TEST(HeaderText, MailDate) {
  // The offset is given in minutes and written as ±HHMM: -180 gives -0300 and 330 gives +0530.
  EXPECT_EQ(FormatMailDate(MakeDate(2026, 12, 8, 9, 42, 42), -180),
            "Tue, 8 Dec 2026 09:42:42 -0300");
  EXPECT_EQ(FormatMailDate(MakeDate(2000, 1, 1, 0, 0, 0), 0), "Sat, 1 Jan 2000 00:00:00 +0000");
  EXPECT_EQ(FormatMailDate(MakeDate(2024, 2, 29, 23, 59, 59), 330),
            "Thu, 29 Feb 2024 23:59:59 +0530");
  EXPECT_EQ(FormatMailDate(MakeDate(1899, 12, 30, 12, 0, 0), 60),
            "Sat, 30 Dec 1899 12:00:00 +0100");
  // The sign is kept for offsets under an hour.
  EXPECT_EQ(LocalZoneText(-45), "-0045");
  EXPECT_EQ(LocalZoneText(0), "+0000");
}

TEST(Folding, HeaderLinesFoldAt78) {
  std::vector<std::string> out;
  const std::string of77 = "Subject: " + std::string(30, 'a') + " " + std::string(37, 'b');
  // A 77-character line stays whole; one more character (78) folds it, so the limit of 78 is not
  // reached.
  ASSERT_EQ(of77.size(), 77u);
  FoldHeaderLine(of77, 78, out);
  EXPECT_EQ(out, std::vector<std::string>{of77});
  out.clear();
  const std::string of78 = of77 + "b";
  // The fold goes at the last space, and that space starts the continuation line.
  FoldHeaderLine(of78, 78, out);
  EXPECT_EQ(out, (std::vector<std::string>{"Subject: " + std::string(30, 'a'),
                                           " " + std::string(38, 'b')}));
  // Only the space after the name to fold at; past it a word without spaces is cut hard at the
  // 998 octets a line may hold, each piece going on as a continuation line.
  out.clear();
  // With only one space to fold at, the 2000 z's are cut into pieces of 997 plus the leading
  // space, giving 998-octet lines: 997 + 997 + 6 = 2000.
  FoldHeaderLine("X-Long: " + std::string(2000, 'z'), 78, out);
  EXPECT_EQ(out,
            (std::vector<std::string>{"X-Long:", " " + std::string(997, 'z'),
                                      " " + std::string(997, 'z'), " " + std::string(6, 'z')}));
  out.clear();
  // When there is no space before the limit, the first space after it is used, so the first line
  // can exceed 78.
  FoldHeaderLine(std::string(100, 'k') + " v", 78, out);
  EXPECT_EQ(out, (std::vector<std::string>{std::string(100, 'k'), " v"}));
  // A header never carries a line break.
  out.clear();
  // CR and LF each become a space, which leaves a 19-character line with nothing to fold.
  FoldHeaderLine("X-Evil: a\r\nBcc: x@y", 78, out);
  EXPECT_EQ(out, std::vector<std::string>{"X-Evil: a  Bcc: x@y"});

  // The multipart Content-type lines of the three subtypes.
  for (const auto& [subtype, folded] : std::vector<std::pair<std::string, bool>>{
           {"alternative", true}, {"mixed", false}, {"related", true}}) {
    TMimeMessage message;
    TMimePart& root = message.NewMultipart(subtype);
    // ComposeLines fills the root's own Lines without composing a whole message.
    root.ComposeLines();
    const std::string whole =
        "Content-type: Multipart/" + subtype + "; boundary=\"" + root.Boundary + "\"";
    if (folded) {
      EXPECT_EQ(root.Lines[0], "Content-type: Multipart/" + subtype + ";");
      EXPECT_EQ(root.Lines[1], " boundary=\"" + root.Boundary + "\"");
    } else {
      EXPECT_EQ(root.Lines[0], whole);
    }
  }
}

TEST(Folding, QuotedPrintableLines) {
  std::vector<std::string> out;
  // A soft break "=" ends each cut line, so the first line holds 78 characters plus the "=".
  CutQuotedPrintableLine(std::string(100, 'a'), 78, out);
  EXPECT_EQ(out, (std::vector<std::string>{std::string(78, 'a') + "=", std::string(22, 'a')}));
  out.clear();
  // Cut before the last escape or space at or before column 78; escapes stay whole.
  const std::string escaped = std::string(76, 'a') + "=E3=E3" + std::string(10, 'b');
  // Cutting at 78 would split the first =E3, which starts at column 76, so the line ends before
  // it.
  CutQuotedPrintableLine(escaped, 78, out);
  EXPECT_EQ(
      out, (std::vector<std::string>{std::string(76, 'a') + "=", "=E3=E3" + std::string(10, 'b')}));
  out.clear();
  // The cut falls before the space, and the space opens the next line.
  CutQuotedPrintableLine(std::string(70, 'a') + " " + std::string(20, 'c'), 78, out);
  EXPECT_EQ(out,
            (std::vector<std::string>{std::string(70, 'a') + "=", " " + std::string(20, 'c')}));
  out.clear();
  CutQuotedPrintableLine("fim ", 78, out);
  // A trailing space is written as =20, because a plain space at the end of a quoted-printable
  // line would be lost.
  EXPECT_EQ(out, std::vector<std::string>{"fim=20"});
  // Positions are 1-based and 0 means not found. The whole needle must lie within the first pos
  // characters: in "a; b", "; " is found with pos 3 but not with pos 2.
  EXPECT_EQ(ReverseFind("=", "a=b=c", 4), 4u);
  EXPECT_EQ(ReverseFind("=", "a=b=c", 3), 2u);
  EXPECT_EQ(ReverseFind("; ", "a; b", 2), 0u);
  EXPECT_EQ(ReverseFind("; ", "a; b", 3), 2u);
}

TEST(MimePart, EncodeBodyRules) {
  TMimePart part;
  part.SetPrimary("text");
  part.CharsetCode = UTF_8;
  part.TargetCharset = CP1252;
  part.DecodedLines = Ansi("não\r\nsim");
  part.EncodingCode = ME_7BIT;  // neither converted nor marked
  // With 7bit, the body is only split at CR LF, keeping the Windows-1252 bytes.
  part.EncodeBody();
  EXPECT_EQ(part.PartBody, (std::vector<std::string>{Ansi("não"), "sim"}));
  part.EncodingCode = ME_8BIT;
  // ConvertCharset, not set here, is already on for this part, so 8bit converts the text and adds
  // the mark.
  part.EncodeBody();
  EXPECT_EQ(part.PartBody, (std::vector<std::string>{kBom + "n\xC3\xA3o", "sim"}));
  part.ConvertCharset = false;
  part.EncodeBody();
  EXPECT_EQ(part.PartBody, (std::vector<std::string>{Ansi("não"), "sim"}));

  TMimePart binary;
  binary.SetPrimary("application");
  // Any "application" primary type is handled as binary.
  EXPECT_EQ(binary.PrimaryCode, MP_BINARY);
  binary.SetEncoding("x-uu");
  EXPECT_EQ(binary.EncodingCode, ME_UU);
  binary.DecodedLines = std::string(109, '\xFF');
  // A UU encoding on a binary part is replaced by Base64. The 109 bytes give two full 72-character
  // lines and a last line for a single 0xFF byte.
  binary.EncodeBody();
  EXPECT_EQ(binary.EncodingCode, ME_BASE64);
  ASSERT_EQ(binary.PartBody.size(), 3u);  // 54 + 54 + 1 bytes
  EXPECT_EQ(binary.PartBody[0].size(), 72u);
  EXPECT_EQ(binary.PartBody[2], "/w==");
  binary.SetEncoding("quoted-printable");
  binary.DecodedLines = "a\r\nb";
  // On a binary part, CR LF is escaped rather than treated as a line break, so the body stays one
  // line ending in a soft break.
  binary.EncodeBody();
  EXPECT_EQ(binary.PartBody, std::vector<std::string>{"a=0D=0Ab="});
  // An empty charset name falls back to ISO-8859-1, and "utf8" without a hyphen is accepted.
  binary.SetCharset("");
  EXPECT_EQ(binary.CharsetCode, ISO_8859_1);
  binary.SetCharset("utf8");
  EXPECT_EQ(binary.CharsetCode, UTF_8);
}

TEST(MimePart, BuildHeadersOrderAndAttachmentNames) {
  TMimePart part;
  // The extension is taken from a Windows path, and its case is kept in the subtype.
  part.SetTypeFromFileName("C:\\Relatorios\\fecham.PDF");
  part.EncodingCode = ME_BASE64;
  part.FileName = Ansi("relatório \"final\".pdf");
  part.Disposition = "Attachment";
  part.ContentID = "logo";
  part.Description = "Anexo";
  part.CharsetCode = UTF_8;
  part.TargetCharset = CP1252;
  part.BuildHeaders();
  // Quotes in the file name become =22 inside the encoded word, and the word itself is wrapped in
  // quotes for both name and FileName.
  const std::string name = "\"=?UTF-8?Q?relat=C3=B3rio_=22final=22.pdf?=\"";
  // The order is type, encoding, ID, disposition, description. The ID gets angle brackets and the
  // disposition is lower-cased.
  EXPECT_EQ(part.Headers,
            (std::vector<std::string>{"Content-type: application/PDF; name=" + name,
                                      "Content-Transfer-Encoding: Base64", "Content-ID: <logo>",
                                      "Content-Disposition: attachment; FileName=" + name,
                                      "Content-Description: Anexo"}));
  TMimePart plain;
  // A part with nothing set gets an empty primary type, subtype plain, ISO-8859-1 and 7bit.
  plain.BuildHeaders();
  EXPECT_EQ(plain.Headers, (std::vector<std::string>{"Content-type: /plain; charset=ISO-8859-1",
                                                     "Content-Transfer-Encoding: 7bit"}));
}

TEST(MimePart, TypesFromFileNames) {
  // Extensions match regardless of case and only the last one counts. A name without a dot is used
  // whole, and a dot in a directory name does not count.
  const std::pair<const char*, const char*> cases[] = {
      {"a.html", "text/html"},
      {"nota.TXT", "text/plain"},
      {"x.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"x.eps", "application/postscript"},
      {"foto.jpg", "image/JPEG"},
      {"y.tar.gz", "application/x-gzip"},
      {"ZIP", "application/ZIP"},
      {"a.unknown", "application/octet-stream"},
      {"dir.v2/semext", "application/octet-stream"},
      {"a.wpd", "application/Wordperfect5.1"},
  };
  for (const auto& [file, type] : cases) EXPECT_EQ(MediaTypeOfFileName(file), type) << file;
  TMimePart part;
  part.SetTypeFromFileName("leia.txt");
  EXPECT_EQ(part.PrimaryCode, MP_TEXT);
  EXPECT_EQ(part.Primary(), "text");
  EXPECT_EQ(part.Secondary, "plain");
  // PNG maps to MP_BINARY like any non-text type, while Primary() still gives the media type's own
  // name.
  part.SetTypeFromFileName("img.png");
  EXPECT_EQ(part.PrimaryCode, MP_BINARY);
  EXPECT_EQ(part.Primary(), "image");
}

TEST(MimeMessage, HeaderLinesOrderAndOptionalFields) {
  TMimeMessage message;
  TMessageHeader& h = message.Header();
  // A new header starts with Windows-1252 as its charset.
  EXPECT_EQ(h.CharsetCode, CP1252);
  h.CharsetCode = UTF_8;
  h.Date = MakeDate(2026, 1, 5, 7, 8, 9);
  h.ToList = {"a@x"};
  h.CCList = {"b@x", "\"C\" <c@x>"};
  h.Organization = "Loja";
  // The ID is trimmed and put in angle brackets, and Reply-To is reduced to its address.
  h.MessageID = " id@x ";
  h.ReplyTo = "Resp <r@x>";
  h.Priority = MP_high;
  // The empty custom entry is skipped.
  h.CustomHeaders = {"X-One: 1", "", "X-Two: 2"};
  std::vector<std::string> lines = {"Existing: 1"};
  // The header lines go in front of what the vector already holds, so "Existing: 1" ends up last.
  h.WriteHeaders(lines);
  const std::string zone = LocalZoneText(LocalUtcOffsetMinutes(h.Date));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "From: ", "To: a@x", "Date: Mon, 5 Jan 2026 07:08:09 " + zone,
                       "CC: b@x, \"C\" <c@x>", "Organization: Loja", "MIME-Version: 1.0",
                       std::string("X-mailer: ") + kDefaultXMailer, "Message-ID: <id@x>",
                       "Reply-To: r@x", "Priority: urgent", "X-Priority: 1",
                       "X-MSMAIL-Priority: High", "X-One: 1", "X-Two: 2", "Existing: 1"}));
  h.Priority = MP_low;
  lines.clear();
  h.WriteHeaders(lines);
  // Low priority writes its X-MSMAIL-Priority value in lower case.
  EXPECT_NE(IndexOf(lines, "X-MSMAIL-Priority: low"), lines.size());
  // Clear resets the date but keeps the charset.
  h.Clear();
  EXPECT_EQ(h.Date, 0);
  EXPECT_EQ(h.CharsetCode, UTF_8);
  lines.clear();
  h.WriteHeaders(lines);
  EXPECT_NE(h.Date, 0);  // the first write fills the date
  EXPECT_EQ(lines.front(), "From: ");
  EXPECT_EQ(lines[1].rfind("Date: ", 0), 0u);
  // Once Clear has emptied the lists, no To line is written, so Date is the second line.
  EXPECT_EQ(lines.size(), 4u);
}

TEST(MimeMessage, AlternativeTreeWithAttachmentParses) {
  TMimeMessage message;
  message.Header().CharsetCode = UTF_8;
  message.Header().TargetCharset = CP1252;
  message.Header().From = "a@x";
  message.Header().ToList = {"b@x"};
  // The tree is an alternative root holding a plain part and a related multipart, which holds the
  // HTML part and an image.
  TMimePart& root = message.NewMultipart("alternative");
  auto text_part = [&](TMimePart& parent, const char* subtype, const std::string& body) {
    TMimePart& part = message.NewPart(&parent);
    part.DecodedLines = body;
    part.SetPrimary("text");
    part.Secondary = subtype;
    part.CharsetCode = UTF_8;
    part.TargetCharset = CP1252;
    part.EncodingCode = ME_BASE64;
    part.Disposition = "inline";
    part.EncodeBody();
    part.BuildHeaders();
  };
  text_part(root, "plain", Ansi("Olá\r\n"));
  TMimePart& related = message.NewMultipart("related", &root);
  // A multipart created under another is one level deeper.
  EXPECT_EQ(related.SubLevel, 1);
  text_part(related, "html", Ansi("<p>Olá</p>\r\n"));
  TMimePart& file = message.NewPart(&related);
  // The image bytes include a NUL. ConvertCharset is turned off below so they reach the Base64
  // encoder unchanged.
  file.DecodedLines = std::string("\x89PNG\0\x01\x02", 7);
  file.FileName = "logo.png";
  file.SetTypeFromFileName(file.FileName);
  file.EncodingCode = ME_BASE64;
  file.ConvertCharset = false;
  file.Disposition = "attachment";
  file.EncodeBody();
  file.BuildHeaders();
  message.Compose();
  // Each multipart gets its own 34-character boundary, so the nested delimiters cannot be
  // confused.
  EXPECT_NE(root.Boundary, related.Boundary);
  EXPECT_EQ(root.Boundary.size(), 34u);

  auto parsed = ParseWithPython(message.Lines);
  EXPECT_EQ(parsed["p.type"], "multipart/alternative");
  EXPECT_EQ(parsed["p.count"], "2");
  EXPECT_EQ(parsed["p.0.type"], "text/plain");
  EXPECT_EQ(parsed["p.0.body"], kBom + "Ol\xC3\xA1\r\n");
  EXPECT_EQ(parsed["p.1.type"], "multipart/related");
  // Nested parts are addressed by their path, p.1.0 being the first child of the second part.
  EXPECT_EQ(parsed["p.1.0.type"], "text/html");
  EXPECT_EQ(parsed["p.1.1.type"], "image/png");
  EXPECT_EQ(parsed["p.1.1.filename"], "logo.png");
  EXPECT_EQ(parsed["p.1.1.disposition"], "attachment");
  EXPECT_EQ(parsed["p.1.1.body"], std::string("\x89PNG\0\x01\x02", 7));
  EXPECT_EQ(parsed["defects"], "");
}

TEST(MimeMessage, BoundariesNeverShareATick) {
  const std::string first = GenerateBoundary();
  const std::string second = GenerateBoundary();
  // The first eight characters differ between two back-to-back calls.
  EXPECT_NE(first.substr(0, 8), second.substr(0, 8));
  for (const std::string& b : {first, second}) {
    // The layout is eight upper-case hex digits, "_", eight more characters and the 17-character
    // "_Closing_boundary": 8 + 1 + 8 + 17 = 34.
    ASSERT_EQ(b.size(), 34u);
    EXPECT_EQ(b.substr(8, 1), "_");
    EXPECT_EQ(b.substr(17), "_Closing_boundary");
    EXPECT_EQ(b.find_first_not_of("0123456789ABCDEF"), 8u);
  }
}

}  // namespace
}  // namespace zel
