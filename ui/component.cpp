/*
 * Destroys owned components newest first, an order vector's own destructor doesn't promise.
 */
#include "ui/component.h"

namespace ui {

TComponent::TComponent(TComponent* owner) : owner_(owner) {}

TComponent::~TComponent() {
  while (!owned_.empty()) owned_.pop_back();
}

}  // namespace ui
