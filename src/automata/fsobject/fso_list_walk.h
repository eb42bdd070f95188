// The transition walk of the list formats (at_l13, tr_l143, mul_l4): each
// state heads a singly linked list of transition nodes (a next member), and
// an iterator is one pointer to the current node, all zero bytes once a walk
// is over. Inner is the format's record, with nb_transitions kept equal to
// the FSO's.
#pragma once
#include <stdint.h>

#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"

namespace fso_list_walk {

template <class Node>
inline Node*& node_of(fso_iter* it) {
  return *(Node**)it;
}

// Positions it on t (or zeroes it) and answers it or null. A null it (its
// allocation refused) stays null: the walk simply ends.
template <class Node>
inline fso_iter* place(fso_iter* it, Node* t) {
  if (!it) return nullptr;
  node_of<Node>(it) = t;
  return t ? it : nullptr;
}

inline uint32_t size_trans_x(fsobject*) { return sizeof(void*); }

inline fso_iter* get_trans_x(fsobject*) { return (fso_iter*)alloc_zeroed_mem(sizeof(void*)); }

inline void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

template <class Node>
fso_iter* next_trans_x(fsobject*, fso_iter* it) {
  if (!it) return nullptr;
  Node* t = node_of<Node>(it);
  return place(it, t ? t->next : nullptr);
}

// One transition fewer in the format's record and in the FSO.
template <class Inner>
void drop_one(fsobject* fso) {
  Inner* inner = (Inner*)fso->inner;
  inner->nb_transitions--;
  fso->nb_transitions = inner->nb_transitions;
}

// Unlinks the first node of the list at *head, counting it; nothing for an empty list.
template <class Inner, class Node>
void delete_first(fsobject* fso, Node** head) {
  if (!*head) return;
  *head = (*head)->next;
  drop_one<Inner>(fso);
}

// Unlinks it's node from the list at *head, where it follows previous's node
// (or heads the list), counting it; it moves on to the next node and is
// answered, or null when none follows. Null, nothing removed, when the node is
// neither, or when it is null.
template <class Inner, class Node>
fso_iter* delete_at(fsobject* fso, Node** head, fso_iter* previous, fso_iter* it) {
  if (!it) return nullptr;
  Node* t = node_of<Node>(it);
  if (!t) return nullptr;
  Node* before = previous ? node_of<Node>(previous) : nullptr;
  if (before && before->next == t) before->next = t->next;
  else if (*head == t) *head = t->next;
  else return nullptr;
  drop_one<Inner>(fso);
  return place(it, t->next);
}

}  // namespace fso_list_walk
