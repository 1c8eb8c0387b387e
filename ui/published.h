#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/component.h"

namespace ui {

// What a form class publishes to its stored description: the fields that
// receive its components, and the event handlers the description may bind,
// each by name.
struct Published {
  struct Field {
    std::string name;
    // Stores the component in the field; false where it is of another class.
    std::function<bool(TComponent&)> bind;
  };
  struct Handler {
    std::string name;
    TNotifyEvent event;
  };

  template <class Component>
  static Field field(std::string name, Component*& slot) {
    return {std::move(name), [&slot](TComponent& component) {
              slot = dynamic_cast<Component*>(&component);
              return slot != nullptr;
            }};
  }

  std::vector<Field> fields;
  std::vector<Handler> handlers;

  const TNotifyEvent* findHandler(const std::string& name) const {
    for (const auto& handler : handlers)
      if (handler.name == name) return &handler.event;
    return nullptr;
  }
};

}  // namespace ui
