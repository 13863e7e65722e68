// TComponent: the common base of the data access components (connections, datasets, commands).
// It carries the component's name, which error messages put in front of their text, and lets an
// error name the object whose operation failed (EDbError::FailedComponent) so that a handler can
// decide by identity rather than by name.
#pragma once

#include <string>

namespace zel {

class TComponent {
 public:
  explicit TComponent(std::string name = {}) : Name(std::move(name)) {}
  virtual ~TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string Name;
};

}  // namespace zel
