// A word that one thread writes and others read while it changes, such as the
// cursor of the display page that the frame builder reads. Loads and stores
// are relaxed atomics: each read sees some value that was written, which is
// all the readers rely on (a frame may show a half-finished print; the next
// frame shows the finished one).
#pragma once

#include <atomic>

template <class T>
struct SharedWord {
  std::atomic<T> word{};

  SharedWord() = default;
  SharedWord(T value) : word(value) {}
  SharedWord(const SharedWord& other) : word(other.load()) {}
  SharedWord& operator=(const SharedWord& other) {
    store(other.load());
    return *this;
  }
  SharedWord& operator=(T value) {
    store(value);
    return *this;
  }

  T load() const { return word.load(std::memory_order_relaxed); }
  void store(T value) { word.store(value, std::memory_order_relaxed); }
  operator T() const { return load(); }
};
