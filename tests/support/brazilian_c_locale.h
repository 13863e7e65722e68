// Runs a test under the C locale the window sets (Brazilian Portuguese, decimal comma), so that a
// conversion that follows the C locale shows up as a wrong result. The setup script generates the
// locale; a machine without it fails the test, naming the locale.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace zel::test {

class BrazilianCLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr)
        << "locale pt_BR.UTF-8 missing (scripts/setup.sh generates it)";
    // Proof that the C library now writes a decimal comma.
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    ASSERT_EQ(std::string(text), "1,5");
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

}  // namespace zel::test
