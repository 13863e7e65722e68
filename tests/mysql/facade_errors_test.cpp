// What the direct facade makes of a transport's failure: a SocketException keeps its number and its
// text (or the client table's text of its number) for mysql_errno and mysql_error, and the session
// raises EMyError with them, never "Unknown MySQL error".
#include <gtest/gtest.h>

#include <string>

#include "mysql/facade/api_direct.h"
#include "mysql/session/connection.h"
#include "mysql/transport/vio.h"
#include "mysql/wire/client_errors.h"
#include "mysql/wire/exception.h"
#include "support/null_io_handler.h"

namespace zel {
namespace {

// An application transport whose connect fails as a socket does.
class FailingIOHandler : public test::NullIOHandler {
 public:
  explicit FailingIOHandler(std::string text) : text_(std::move(text)) {}
  intptr_t Connect(const std::string&, int, const std::string&, const std::string&,
                   const std::string&) override {
    throw SocketException(CR_CONN_HOST_ERROR, text_);
  }

 private:
  std::string text_;
};

TEST(FacadeErrors, ASocketExceptionKeepsItsNumberAndText) {
  const std::string table_text = FormatMySqlClientError(CR_CONN_HOST_ERROR, {});
  ASSERT_FALSE(table_text.empty());
  for (const std::string& own :
       {std::string("Socket error on connect: no route to the store"), std::string()}) {
    SCOPED_TRACE(own);
    const std::string expected = own.empty() ? table_text : own;
    FailingIOHandler handler(own);
    TMySQLAPIDirect api;
    PMYSQL m = api.mysql_init(nullptr);
    api.SetIOHandler(m, &handler);
    EXPECT_EQ(api.mysql_real_connect(m, "127.0.0.1", "u", "p", "", 3306, "", 0), nullptr);
    EXPECT_EQ(api.mysql_errno(m), static_cast<unsigned>(CR_CONN_HOST_ERROR));
    EXPECT_EQ(api.mysql_error(m), expected);
    api.mysql_close(m);

    // Through the session: the same number and text in the EMyError.
    TMySQLConnection session;
    session.IOHandler = &handler;
    session.Server = "127.0.0.1";
    try {
      session.Connect();
      ADD_FAILURE() << "connected through a failing transport";
    } catch (const EMyError& e) {
      EXPECT_EQ(e.ErrorCode, CR_CONN_HOST_ERROR);
      EXPECT_EQ(e.RawMessage, expected);
      EXPECT_TRUE(e.IsFatalError());
    }
  }
}

}  // namespace
}  // namespace zel
