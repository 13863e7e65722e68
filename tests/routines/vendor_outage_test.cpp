// The vendor's online service ([QUORVAN]), which no routine uses after start-up, goes away between
// the start-up and the operator's confirmation: the closing still copies every product, and the
// run log says which connection was lost, with its section, server and port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "case_program.h"
#include "platform/ansi_text.h"
#include "routines/scripted_ui.h"
#include "routines/store_program.h"
#include "store_databases.h"
#include "support/tcp_relay.h"
#include "support/test_services.h"

namespace zel {
namespace {

using test::StoreDb;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(VendorOutage, AStoppedOnlineServiceNeitherStopsTheClosingNorGoesUnlogged) {
  const auto& db = test::MySqlServer();
  test::StoreDatabases store;
  const std::string dir = test::FreshCaseDirectory("zel-vendor-outage");
  store.AddStoreWithProducts(25);
  const std::string ini = store.WriteIni(dir, "ATIVO=T", "ENVIAEMAIL=N");

  // [QUORVAN], the last section, reaches the server through a relay that is stopped below.
  test::TcpRelay vendor(db.Host, db.Port);
  ASSERT_FALSE(::testing::Test::HasFailure());
  std::string text = FileText(ini);
  const std::string port_line = "PORTA=" + std::to_string(db.Port);
  const size_t at = text.rfind(port_line);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, port_line.size(), "PORTA=" + std::to_string(vendor.Port()));
  std::ofstream(ini, std::ios::binary) << text;

  ScriptedUi ui;
  ui.DefaultAnswer = kIdYes;
  {
    StoreProgram program(ui, test::CaseProgramOptions(dir, ini));
    ASSERT_EQ(program.CreateDataModule(), HandlerOutcome::Completed) << program.LastFailure();
    ASSERT_EQ(program.WindowCreated(), HandlerOutcome::Completed) << program.LastFailure();
    vendor.Stop();
    ASSERT_EQ(program.TransferenciaClicked(), HandlerOutcome::Completed) << program.LastFailure();
  }
  EXPECT_EQ(store.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"),
            std::vector<std::string>{"25"});
  const std::string log = AnsiToUtf8(FileText(dir + "/run.log"));
  EXPECT_NE(log.find("MyQuorvan: gone and not reopened"), std::string::npos) << log;
  EXPECT_NE(log.find("[QUORVAN] servidor " + db.Host + ", porta " + std::to_string(vendor.Port())),
            std::string::npos)
      << log;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zel
