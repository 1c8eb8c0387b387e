#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// The signature of an event handler: the object the event came from.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component belongs to its owner, which frees it, last created first.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  // Takes over a component created with this one as its owner.
  void InsertComponent(std::unique_ptr<TComponent> component) { owned_.push_back(std::move(component)); }
  std::string Name;

 private:
  TComponent* owner_ = nullptr;
  std::vector<std::unique_ptr<TComponent>> owned_;
};

}  // namespace ui
