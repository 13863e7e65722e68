// How a dataset reaches its connection component: the session to run on, and the internal connect
// and disconnect around each operation (a dataset connects a closed connection for the time of the
// operation). Kept in one place so the datasets depend on the component through these calls only.
#pragma once

namespace zel {

class TMyConnection;
class TMySQLConnection;

// The component's session, connected (raises the component's connect errors).
TMySQLConnection& DataSetConnectionSession(TMyConnection& connection);
// Internal connect before an operation and disconnect after it.
void DataSetConnectionAcquire(TMyConnection& connection);
void DataSetConnectionRelease(TMyConnection& connection);

}  // namespace zel
