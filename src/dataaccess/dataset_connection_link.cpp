#include "dataaccess/dataset_connection_link.h"

#include "platform/exceptions.h"

namespace zel {

// The connection component arrives in its own files; until it does, a dataset runs only on a
// bare session given with SetSession.
TMySQLConnection& DataSetConnectionSession(TMyConnection&) {
  throw Exception("Connection is not defined");
}
void DataSetConnectionAcquire(TMyConnection&) {}
void DataSetConnectionRelease(TMyConnection&) {}

}  // namespace zel
