// Message composition: header, root part and the tree's lines.
#include "mail/mime_message.h"
#include "platform/ascii_case.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace zel {

namespace {

// Steady-clock milliseconds, used only to tell ticks apart, not as wall time.
std::uint64_t TickMilliseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

// Waiting for the tick to move gives two calls in a row on one thread different ticks.
std::string GenerateBoundary() {
  const std::uint64_t first = TickMilliseconds();
  std::uint64_t tick = first;
  while (tick == first) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    tick = TickMilliseconds();
  }
  // Mixing the clock count with random_device separates generators seeded in the same instant.
  std::mt19937 generator(static_cast<std::mt19937::result_type>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count() ^
      std::random_device{}()));
  std::uniform_int_distribution<std::uint32_t> draw(0, 2147483646);
  char text[40];
  // The tick keeps its low 32 bits and the draw is at most 7FFFFFFE, so each field is 8 digits and
  // the text 8+1+8+17 = 34 characters, within the 40-byte buffer.
  std::snprintf(text, sizeof text, "%08X_%08X_Closing_boundary",
                static_cast<unsigned>(tick & 0xFFFFFFFFu), static_cast<unsigned>(draw(generator)));
  return text;
}

// A null header becomes a default TMessageHeader, so Header() has an object to return.
TMimeMessage::TMimeMessage(std::unique_ptr<TMessageHeader> header)
    : header_(header ? std::move(header) : std::make_unique<TMessageHeader>()) {}

// Clearing the root frees all its sub-parts, so parts returned before a root call are gone
// afterwards.
TMimePart& TMimeMessage::NewPart(TMimePart* parent) {
  if (parent == nullptr) {
    MessagePart.Clear();
    return MessagePart;
  }
  TMimePart& part = parent->AddSubPart();
  part.DefaultCharset = parent->DefaultCharset;
  part.MaxSubLevel = parent->MaxSubLevel;
  part.SubLevel = parent->SubLevel + 1;
  // Clear leaves DefaultCharset, MaxSubLevel and SubLevel alone, so the copies made above survive
  // it.
  part.Clear();
  return part;
}

TMimePart& TMimeMessage::NewMultipart(const std::string& subtype, TMimePart* parent) {
  TMimePart& part = NewPart(parent);
  part.SetPrimary("Multipart");
  part.Secondary = subtype;
  part.Description = "Multipart message";
  part.Boundary = GenerateBoundary();
  part.BuildHeaders();
  return part;
}

void TMimeMessage::Compose() {
  std::vector<std::string> lines;
  header_->WriteHeaders(lines);
  for (const char* name : {"CONTENT-TYPE", "CONTENT-DESCRIPTION", "CONTENT-DISPOSITION",
                           "CONTENT-ID", "CONTENT-TRANSFER-ENCODING"}) {
    // For each name in this fixed order, the first root header starting with it, letter case
    // ignored, is kept; any other root header is dropped.
    for (const std::string& line : MessagePart.Headers) {
      if (StartsWithIgnoreCase(line, name)) {
        lines.push_back(line);
        break;
      }
    }
  }
  MessagePart.Headers = std::move(lines);
  MessagePart.ComposeLines();
  Lines = MessagePart.Lines;
}

void TMimeMessage::Clear() {
  MessagePart.Clear();
  Lines.clear();
  header_->Clear();
}

}  // namespace zel
