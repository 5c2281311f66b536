// kr::List<T>: the engine's growable array. 16 elements first, then doubling.
// Elements are stored contiguously in insertion order; users read `data` and `count` directly.
#pragma once

#include "engine/core/kr_assert.h"
#include "engine/core/kr_small_alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace kr {

template <typename T> class List {
public:
  T* data = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  List() = default;
  List(const List& other) { Copy(other); }
  List(List&& other) noexcept : data(other.data), count(other.count), capacity(other.capacity) {
    other.data = nullptr;
    other.count = other.capacity = 0;
  }
  List& operator=(const List& other) {
    if (this != &other) Copy(other);
    return *this;
  }
  List& operator=(List&& other) noexcept {
    if (this == &other) return *this;
    Release();
    data = other.data;
    count = other.count;
    capacity = other.capacity;
    other.data = nullptr;
    other.count = other.capacity = 0;
    return *this;
  }
  virtual ~List() { Release(); }

  // An element that exists: 0 <= i < count.
  T& operator[](int32_t i) {
    KR_ASSERT(i >= 0 && i < count);
    return data[i];
  }
  const T& operator[](int32_t i) const {
    KR_ASSERT(i >= 0 && i < count);
    return data[i];
  }
  T* begin() { return data; }
  T* end() { return data + count; }
  const T* begin() const { return data; }
  const T* end() const { return data + count; }

  // Appends the value and returns its index.
  int32_t Add(const T& value) {
    if (count == capacity) {
      // The value may live in our own array: keep a copy across the reallocation.
      T keep = value;
      Reserve(capacity == 0 ? 16 : capacity * 2);
      data[count] = std::move(keep);
    } else {
      data[count] = value;
    }
    return count++;
  }

  void AddUnique(const T& value) {
    if (IndexOf(value) < 0) Add(value);
  }

  // Index of the first element equal to the value, or -1.
  int32_t IndexOf(const T& value) const {
    for (int32_t i = 0; i < count; ++i)
      if (data[i] == value) return i;
    return -1;
  }

  void Insert(int32_t index, const T& value) {
    if (index < 0 || index > count) return;
    T keep = value;
    if (count == capacity) Reserve(capacity == 0 ? 16 : capacity * 2);
    if constexpr (std::is_trivially_copyable_v<T>) {
      std::memmove(data + index + 1, data + index, sizeof(T) * (count - index));
    } else {
      for (int32_t i = count; i > index; --i) data[i] = std::move(data[i - 1]);
    }
    data[index] = std::move(keep);
    ++count;
  }

  // Removes the first element equal to the value, keeping the order of the rest.
  void Remove(const T& value) {
    int32_t i = IndexOf(value);
    if (i >= 0) RemoveAt(i);
  }

  void RemoveAt(int32_t index) {
    if (index < 0 || index >= count) return;
    if constexpr (std::is_trivially_copyable_v<T>) {
      std::memmove(data + index, data + index + 1, sizeof(T) * (count - index - 1));
    } else {
      for (int32_t i = index; i + 1 < count; ++i) data[i] = std::move(data[i + 1]);
      data[count - 1] = T();
    }
    --count;
  }

  // n = 0 frees the storage; otherwise grows to at least n and sets the count. Never shrinks.
  void SetCount(int32_t n) {
    if (n <= 0) {
      Release();
      return;
    }
    if (capacity < n) Reserve(n);
    count = n;
  }

  // Allocates exactly n elements and keeps the first min(n, count) of them.
  void Reserve(int32_t n) {
    T* fresh = n > 0 ? Allocate(n) : nullptr;
    int32_t keep = count < n ? count : (n > 0 ? n : 0);
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (keep > 0) std::memcpy(fresh, data, sizeof(T) * keep);
    } else {
      for (int32_t i = 0; i < keep; ++i) fresh[i] = std::move(data[i]);
    }
    Free(data, capacity);
    data = fresh;
    capacity = n > 0 ? n : 0;
    if (count > capacity) count = capacity;
  }

  void Copy(const List& other) {
    if (this == &other) return;
    SetCount(other.count);
    for (int32_t i = 0; i < other.count; ++i) data[i] = other.data[i];
  }

  // For lists of owned objects: deletes each from the last to the first, then frees the array.
  void DeleteAll() {
    static_assert(std::is_pointer_v<T>, "DeleteAll needs a list of pointers");
    for (int32_t i = count - 1; i >= 0; --i) {
      if (data[i]) {
        delete data[i];
        data[i] = nullptr;
      }
    }
    Release();
  }

  // For lists of heap text blocks made with malloc (strdup).
  void FreeAll() {
    static_assert(std::is_pointer_v<T>, "FreeAll needs a list of pointers");
    for (int32_t i = count - 1; i >= 0; --i) {
      std::free((void*)data[i]);
      data[i] = nullptr;
    }
    Release();
  }

private:
  // Short arrays of plain values (texts, pointer lists) come from the engine's small blocks.
  static constexpr bool kPlain = std::is_trivially_default_constructible_v<T> &&
                                 std::is_trivially_destructible_v<T> && alignof(T) <= 16;
  static bool IsSmall(int32_t n) {
    return kPlain && n > 0 && (size_t)n * sizeof(T) <= kSmallBlockMax;
  }
  static T* Allocate(int32_t n) {
    if (IsSmall(n)) return static_cast<T*>(SmallAllocate((size_t)n * sizeof(T)));
    return new T[n];
  }
  static void Free(T* block, int32_t n) {
    if (!block) return;
    if (IsSmall(n))
      SmallFree(block, (size_t)n * sizeof(T));
    else
      delete[] block;
  }
  void Release() {
    Free(data, capacity);
    data = nullptr;
    count = capacity = 0;
  }
};

} // namespace kr
