#include "dataaccess/my_query.h"

namespace zel {

TMyQuery::~TMyQuery() = default;

}  // namespace zel
