// Sorting the transition lists of the list formats in place: a bottom-up merge
// sort of a singly linked list through its next members. Stable, so nodes that
// compare equal keep their order; O(n log n) whatever the input; no allocation.
#pragma once
#include <stdint.h>

// Sorts the list at head under less(a, b) (true when a goes strictly before b);
// returns the new head and stores the new last node in *last.
template <class Node, class Less>
Node* sort_node_list(Node* head, Less less, Node** last) {
  Node* tail = head;
  if (!head || !head->next) {
    *last = tail;
    return head;
  }
  for (uint64_t width = 1;; width *= 2) {
    Node* p = head;
    head = nullptr;
    tail = nullptr;
    uint64_t merges = 0;
    while (p) {
      merges++;
      Node* q = p;
      uint64_t psize = 0;
      for (; psize < width && q; psize++) q = q->next;
      uint64_t qsize = width;
      while (psize > 0 || (qsize > 0 && q)) {
        Node* e;
        // Take from p unless it is used up or q's node goes strictly before it.
        if (psize == 0) {
          e = q;
          q = q->next;
          qsize--;
        } else if (qsize == 0 || !q || !less(q, p)) {
          e = p;
          p = p->next;
          psize--;
        } else {
          e = q;
          q = q->next;
          qsize--;
        }
        if (tail) tail->next = e;
        else head = e;
        tail = e;
      }
      p = q;
    }
    tail->next = nullptr;
    if (merges <= 1) break;
  }
  *last = tail;
  return head;
}
