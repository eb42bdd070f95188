/*
 * Builds, merges, reverses and stores singly linked lists of 32-bit values. Nodes are created in
 * new_node, which picks the region or the heap, so one list should stick to one source:
 * free_long_list hands every node to free_mem. Functions that may change the first node take the
 * address of the head pointer, and the sorted ones move a pointer to the current link, which makes
 * the front, middle and end of a list the same case.
 */
#include "containers/list/long_list.h"

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/stream/stream.h"

namespace {

inline long_list* new_node(uint32_t value, long_list* next, plmr* region) {
  long_list* n = (long_list*)(region ? plmr_alloc(region, sizeof(long_list))
                                     : alloc_mem(sizeof(long_list)));
  if (n) {
    n->value = value;
    n->next = next;
  }
  return n;
}

}  // namespace

long_list* push_long_list(long_list* head, uint32_t value, plmr* region) {
  long_list* n = new_node(value, head, region);
  return n ? n : head;
}

long_list* push_ref_long_list(long_list** holder, uint32_t value, plmr* region) {
  *holder = push_long_list(*holder, value, region);
  return *holder;
}

long_list* add_unique_long_list(long_list* head, uint32_t value, plmr* region) {
  for (long_list* n = head; n; n = n->next) {
    if (n->value == value) return head;
  }
  return push_long_list(head, value, region);
}

void insert_sorted_long_list(long_list** holder, uint32_t value, int32_t duplicates, plmr* region) {
  long_list** link = holder;
  // Walk past every node whose value is at most the new one.
  while (*link && (*link)->value <= value) {
    // The first equal node decides: without duplicates the list is left as it was.
    if ((*link)->value == value && !duplicates) return;
    link = &(*link)->next;
  }
  long_list* n = new_node(value, *link, region);
  if (n) *link = n;
}

void merge_sorted_long_list(long_list** dest, const long_list* source, plmr* region) {
  // The link always names the place where the next source value might go. Both lists ascend, so it
  // never has to move back.
  long_list** link = dest;
  const long_list* s = source;
  while (s) {
    long_list* d = *link;
    if (!d || s->value < d->value) {
      // Before d, or at the end once the destination has run out.
      long_list* n = new_node(s->value, d, region);
      // Values merged so far stay in the destination, which is still a well-formed sorted list.
      if (!n) return;
      *link = n;
      link = &n->next;
      s = s->next;
    } else if (s->value == d->value) {
      // Stepping past the match is what keeps repeats: for {3, 5} and {3, 3}, the second 3 meets
      // 5, is smaller and is inserted, giving {3, 3, 5}.
      link = &d->next;
      s = s->next;
    } else {
      link = &d->next;
    }
  }
}

void reverse_list(long_list** holder) {
  long_list* done = nullptr;
  for (long_list* n = *holder; n;) {
    long_list* next = n->next;
    n->next = done;
    done = n;
    n = next;
  }
  *holder = done;
}

void free_long_list(long_list** holder) {
  for (long_list* n = *holder; n;) {
    // Read before the node is freed, as it can't be read afterwards.
    long_list* next = n->next;
    free_mem(n);
    n = next;
  }
  *holder = nullptr;
}

void write_long_list(FILE* f, const long_list* head) {
  uint32_t n = 0;
  for (const long_list* p = head; p; p = p->next) n++;
  write_uint32_stream(f, n);
  for (const long_list* p = head; p; p = p->next) write_uint32_stream(f, p->value);
}

long_list* read_long_list(FILE* f, plmr* region) {
  uint32_t n = 0;
  if (!read_uint32_checked_stream(f, &n) || n == 0) return nullptr;
  // Checks the stored count against the stream before any node is allocated; the product is taken
  // in 64 bits so that a large n can't wrap.
  if (!stream_may_hold(f, (uint64_t)n * 4)) return nullptr;
  long_list* head = nullptr;
  long_list** tail = &head;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t value;
    long_list* node = read_uint32_checked_stream(f, &value) ? new_node(value, nullptr, region)
                                                             : nullptr;
    if (!node) {
      // Nodes from a region can't be freed singly and stay there until the region is freed.
      if (!region) free_long_list(&head);
      return nullptr;
    }
    *tail = node;
    tail = &node->next;
  }
  return head;
}
