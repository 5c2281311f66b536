// Key-sorted doubly linked lists (ascending float keys; equal keys keep insertion order).
//   kr::Link<T>:  nodes come from a fixed pool made once, so a per-frame queue allocates nothing
//   kr::LinkU<T>: nodes allocated one by one
#pragma once

#include <cstdint>

namespace kr {

template <typename T> class Link {
public:
  struct defLinkNode {
    T value{};
    float key = 0;
    defLinkNode* prev = nullptr;
    defLinkNode* next = nullptr;
    int32_t index = 0; // position in the pool
  };

  int32_t count = 0;
  defLinkNode* head = nullptr;
  defLinkNode* tail = nullptr;
  defLinkNode* cursor = nullptr; // insertion point found by the last search
  defLinkNode* pool = nullptr;
  int32_t capacity = 0;

  explicit Link(int32_t poolSize = 1024) {
    capacity = poolSize > 0 ? poolSize : 0;
    pool = capacity ? new defLinkNode[capacity] : nullptr;
    for (int32_t i = 0; i < capacity; ++i) pool[i].index = i;
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  virtual ~Link() { delete[] pool; }

  // Inserts behind every node whose key is not greater; none when the pool is used up.
  defLinkNode* AddSorted(const T& value, float key) {
    cursor = head;
    while (cursor && !(cursor->key > key)) cursor = cursor->next;
    if (count >= capacity) return nullptr;
    defLinkNode* node = &pool[count++];
    node->value = value;
    node->key = key;
    node->prev = node->next = nullptr;
    if (!cursor) {
      node->prev = tail;
      if (tail)
        tail->next = node;
      else
        head = node;
      tail = node;
    } else {
      node->next = cursor;
      node->prev = cursor->prev;
      if (cursor->prev)
        cursor->prev->next = node;
      else
        head = node;
      cursor->prev = node;
    }
    return node;
  }

  void Clear() {
    count = 0;
    head = tail = cursor = nullptr;
  }
};

template <typename T> class LinkU {
public:
  struct defLinkNode {
    T value{};
    float key = 0;
    defLinkNode* prev = nullptr;
    defLinkNode* next = nullptr;
  };

  defLinkNode* head = nullptr;
  defLinkNode* tail = nullptr;
  defLinkNode* cursor = nullptr;

  LinkU() = default;
  LinkU(const LinkU&) = delete;
  LinkU& operator=(const LinkU&) = delete;
  virtual ~LinkU() { Clear(); }

  // Inserts behind every node whose key is not greater.
  defLinkNode* AddSorted(const T& value, float key) {
    cursor = head;
    while (cursor && !(cursor->key > key)) cursor = cursor->next;
    auto* node = new defLinkNode();
    node->value = value;
    node->key = key;
    LinkBefore(node, cursor);
    return node;
  }

  // Unlinks and frees the node.
  void Remove(defLinkNode* node) {
    if (!node) return;
    if (node->prev)
      node->prev->next = node->next;
    else
      head = node->next;
    if (node->next)
      node->next->prev = node->prev;
    else
      tail = node->prev;
    if (cursor == node) cursor = nullptr;
    delete node;
  }

  void Clear() {
    for (defLinkNode* n = head; n;) {
      defLinkNode* next = n->next;
      delete n;
      n = next;
    }
    head = tail = cursor = nullptr;
  }

  // Links the node in front of `before`, or at the tail when `before` is none.
  void LinkBefore(defLinkNode* node, defLinkNode* before) {
    if (!before) {
      node->next = nullptr;
      node->prev = tail;
      if (tail)
        tail->next = node;
      else
        head = node;
      tail = node;
      return;
    }
    node->next = before;
    node->prev = before->prev;
    if (before->prev)
      before->prev->next = node;
    else
      head = node;
    before->prev = node;
  }
};

} // namespace kr
