// Loading the client library: its file name, opening it and resolving every entry point, and the
// process-wide facade.
#include <dlfcn.h>

#include <cerrno>
#include <mutex>

#include "mysql/facade/client_library.h"
#include "mysql/wire/server_version.h"

namespace zel {
namespace {

constexpr const char* kDefaultLibraryName = "libmariadb.so.3";
// The client structure version of the modern field layout (wire/server_version.h).
constexpr int kModernClientStructure = 4;

std::string& ProcessLibraryName() {
  static std::string name;
  return name;
}

std::mutex& ProcessLibraryNameLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void SetMySqlClientLibraryName(std::string name) {
  std::lock_guard<std::mutex> guard(ProcessLibraryNameLock());
  ProcessLibraryName() = std::move(name);
}

std::string MySqlClientLibraryName() {
  std::lock_guard<std::mutex> guard(ProcessLibraryNameLock());
  return ProcessLibraryName().empty() ? std::string(kDefaultLibraryName) : ProcessLibraryName();
}

TMySQLAPIClient::TMySQLAPIClient(std::string library_name)
    : library_name_(std::move(library_name)), entries_(std::make_unique<Entries>()) {}

TMySQLAPIClient::~TMySQLAPIClient() { Unload(); }

std::string TMySQLAPIClient::LibraryName() const {
  return library_name_.empty() ? MySqlClientLibraryName() : library_name_;
}

bool TMySQLAPIClient::Loaded() const {
  std::lock_guard<std::mutex> guard(load_lock_);
  return handle_ != nullptr;
}

void TMySQLAPIClient::Load() {
  std::lock_guard<std::mutex> guard(load_lock_);
  if (handle_ != nullptr) return;
  const std::string name = LibraryName();
  errno = 0;
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    last_load_error_ = errno != 0 ? errno : ENOENT;
    throw EOSError("MySQL client library couldn't be loaded. Please place " + name +
                       " file to system folder (included to PATH) or to the folder with "
                       "executable unit of main program.",
                   last_load_error_);
  }
  last_load_error_ = 0;
  Entries entries;
#define ZEL_RESOLVE(fn) entries.fn = reinterpret_cast<decltype(entries.fn)>(::dlsym(handle, #fn));
  ZEL_CLIENT_FUNCTIONS(ZEL_RESOLVE)
#undef ZEL_RESOLVE
  *entries_ = entries;
  get_info_ = ::dlsym(handle, "mariadb_get_infov");
  modern_3x_ = get_info_ != nullptr;
  handle_ = handle;
}

void TMySQLAPIClient::Unload() {
  std::lock_guard<std::mutex> guard(load_lock_);
  if (handle_ == nullptr) return;
  // The library's own global state (character sets, plugins) is released by its end call before
  // the file is unmapped; the embedded variant ends its server the same way.
  if (entries_->mysql_server_end != nullptr) entries_->mysql_server_end();
  ::dlclose(handle_);
  handle_ = nullptr;
  *entries_ = Entries{};
  get_info_ = nullptr;
  modern_3x_ = false;
}

void TMySQLAPIClient::Initialize() {
  Load();
  ClientVersion = mysql_get_client_info();
  ClientStructVersion = ClientStructureVersion(ClientVersion, modern_3x_);
  // The package depends on MariaDB Connector/C 3, whose field structure is the modern one; the
  // layouts of older libraries are not read.
  if (ClientStructVersion < kModernClientStructure)
    throw Exception("MySQL client library " + LibraryName() + " (" + ClientVersion +
                    ") is too old: MariaDB Connector/C 3 or newer is needed");
}

TMySQLAPIClient& MySqlClientAPI() {
  static TMySQLAPIClient api;
  return api;
}

}  // namespace zel
