// The direct mode's login leaves no copy of the password in memory it gives back: a session logs
// in to the real test server with an account of a long password (so that every copy of it lives
// in memory of its own), is closed and destroyed, and every block freed meanwhile is searched for
// the password's bytes before it goes back to the allocator. This program replaces the global
// operator new and delete to do that search, which is why it is a program of its own.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "mysql/protocol/session.h"
#include "mysql/wire/auth.h"
#include "platform/wipe_text.h"
#include "support/test_services.h"

namespace {

// The password's bytes, kept XORed with kMask so that the search's own copy is never found.
constexpr unsigned char kMask = 0x5A;
constexpr std::size_t kPasswordSize = 48;
unsigned char g_masked[kPasswordSize];
std::atomic<bool> g_watching{false};
std::atomic<int> g_found{0};

// Whether `size` bytes at `block` hold any 16-byte run of the password. The allocator writes its
// own pointers over the first bytes of a freed block, so a part of a copy is searched for, not the
// whole.
bool HoldsPassword(const unsigned char* block, std::size_t size) {
  constexpr std::size_t kRun = 16;
  for (std::size_t start = 0; start + kRun <= kPasswordSize; start += kRun)
    for (std::size_t at = 0; at + kRun <= size; ++at) {
      std::size_t i = 0;
      while (i < kRun && (block[at + i] ^ kMask) == g_masked[start + i]) ++i;
      if (i == kRun) return true;
    }
  return false;
}

void Inspect(void* block) {
  if (block == nullptr || !g_watching.load()) return;
  if (HoldsPassword(static_cast<const unsigned char*>(block), ::malloc_usable_size(block)))
    g_found.fetch_add(1);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  Inspect(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  Inspect(block);
  std::free(block);
}

namespace zel {
namespace {

std::string Hex(const Sha1Digest& digest) {
  std::string text;
  char two[3];
  for (uint8_t b : digest) {
    std::snprintf(two, sizeof two, "%02X", b);
    text += two;
  }
  return text;
}

TEST(LoginWipe, NoFreedBlockHoldsThePasswordAfterALoginAndTheSessionsEnd) {
  const auto& db = test::MySqlServer();
  // A fresh password of letters and digits, unknown to the rest of the process.
  std::string password;
  std::mt19937 random(std::random_device{}());
  const char kLetters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  for (std::size_t i = 0; i < kPasswordSize; ++i) password += kLetters[random() % 57];
  for (std::size_t i = 0; i < kPasswordSize; ++i)
    g_masked[i] = static_cast<unsigned char>(password[i]) ^ kMask;
  const std::string user = "zel_wipe_" + std::to_string(::getpid());
  const std::string stored = "*" + Hex(Sha1(Sha1(AsBytes(password))));

  TMySqlSession root;
  root.Connect(db.Host, "root", db.RootPassword, db.Database, db.Port, "", 0);
  root.Query("DROP USER IF EXISTS '" + user + "'@'%'");
  root.Query("CREATE USER '" + user + "'@'%' IDENTIFIED BY PASSWORD '" + stored + "'");

  g_watching = true;
  {
    auto session = std::make_unique<TMySqlSession>();
    // As the facade hands it over: a copy of the caller's text.
    std::string given = password;
    EXPECT_NO_THROW(session->Connect(db.Host, user, given, "", db.Port, "", 0));
    EXPECT_EQ(session->LoginMethodName(), "mysql_native_password");
    WipeText(given);
    session->Close();
  }
  g_watching = false;
  WipeText(password);
  root.Query("DROP USER '" + user + "'@'%'");
  EXPECT_EQ(g_found.load(), 0) << "freed blocks that still held the password";
}

}  // namespace
}  // namespace zel
