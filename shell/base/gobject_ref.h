#pragma once

#include <glib-object.h>

#include <utility>

namespace shell {

// Owns one reference to a GObject.
template <class T>
class GObjectRef {
 public:
  GObjectRef() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  static GObjectRef adopt(T* object) { return GObjectRef(object); }
  // Adds a reference of its own.
  static GObjectRef retain(T* object) {
    if (object) g_object_ref(object);
    return GObjectRef(object);
  }

  GObjectRef(const GObjectRef& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectRef() {
    if (object_) g_object_unref(object_);
  }

  [[nodiscard]] T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace shell
