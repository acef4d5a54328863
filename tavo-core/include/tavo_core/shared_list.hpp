#pragma once
// A list whose copies share its items: they never change once made, and a changed list is a new
// one. For long lists that are handed on unchanged many times (the snapshot's unassigned entries).
// Any thread may read a list; copies on several threads at once are safe.

#include <cstddef>
#include <memory>
#include <vector>

namespace tavo_core {

template <class T>
class SharedList {
 public:
  SharedList() = default;
  // Takes the items over (implicit, so that a list is made where a vector is given).
  SharedList(std::vector<T> items) : items_(std::make_shared<const std::vector<T>>(std::move(items))) {}

  const std::vector<T>& items() const {
    static const std::vector<T> none;
    return items_ ? *items_ : none;
  }
  std::size_t size() const { return items().size(); }
  bool empty() const { return items().empty(); }
  auto begin() const { return items().begin(); }
  auto end() const { return items().end(); }
  const T& operator[](std::size_t i) const { return items()[i]; }
  const T& front() const { return items().front(); }
  const T& back() const { return items().back(); }
  // Whether both are the very same items, without comparing them.
  bool same_items(const SharedList& other) const { return items_ == other.items_; }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    return a.same_items(b) || a.items() == b.items();
  }

 private:
  std::shared_ptr<const std::vector<T>> items_;
};

}  // namespace tavo_core
