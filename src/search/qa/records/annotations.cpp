/*
 * Collects which concepts annotate which word sequences, then ranks them into a pruned copy of a
 * concept tree. add_annotation gives each concept and each distinct sequence a dense index and
 * appends an entry to by_sequence and to the log. rank_annotations reads those entries back, keeps
 * the most frequent sequences, rebuilds by_concept from them, selects concepts and derives the
 * result tree and the selection flags. Annotations must therefore be added before ranking, and a
 * reset empties both stages. The QA result owns one annotation state and resets and frees it along
 * with its own answer arrays.
 */
#include "search/qa/records/annotations.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "containers/string_map/ptr_pqueue.h"
#include "containers/tree/path_table.h"
#include "memory/mem/mem.h"
#include "search/qa/qqd/qqd.h"
#include "search/qa/records/last_holder.h"
#include "search/qa/records/question_record.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/id_table.h"
#include "base/stream/stream.h"

namespace {

// Ranking of ids (stored as id + 1 in the queue) by a count array: more
// first, then the lower id.
int32_t compare_by_count(const void* a, const void* b, void* user) {
  const int_array* counts = (const int_array*)user;
  uint32_t x = (uint32_t)(uintptr_t)a - 1, y = (uint32_t)(uintptr_t)b - 1;
  uint32_t cx = (uint32_t)get_int_array(counts, x), cy = (uint32_t)get_int_array(counts, y);
  // A positive result means a ranks ahead of b, and the id tie-break makes the order total, so
  // equal counts give the same outcome on each run.
  if (cx != cy) return cx > cy ? 1 : -1;
  return x < y ? 1 : (x > y ? -1 : 0);
}

// The best n of ids 0..count-1 by counts, best first, into out; their number.
uint32_t best_ids(int_array* out, uint32_t n, uint32_t count, int_array* counts) {
  if (n == 0) return 0;
  ptr_pqueue* q = new_ptr_pqueue(n, compare_by_count, nullptr, counts);
  if (!q) return 0;
  // Storing id + 1 keeps id 0 from becoming a null pointer in the queue.
  for (uint32_t id = 0; id < count; id++) push_ptr_pqueue(q, (void*)(uintptr_t)(id + 1));
  uint32_t kept = q->count;
  // The worst kept id is popped first, so the output is filled from its end. With counts {3, 5, 5}
  // and n = 2, id 2 goes to out[1], then id 1 to out[0].
  for (uint32_t k = kept; k > 0; k--) set_int_array(out, k - 1, (int32_t)((uintptr_t)pop_ptr_pqueue(q) - 1));
  free_ptr_pqueue(q);
  return kept;
}

// Calls fn(entry bytes) for each entry of id in the chained table, oldest first.
template <class F>
void for_each_entry(const id_table* t, uint32_t id, d_string* scratch, F fn) {
  // An id past id_count has no head or count to read, so it is treated as having no entries.
  if (id >= t->id_count) return;
  int32_t offset = get_int_array(t->heads, id);
  uint32_t count = (uint32_t)get_int_array(t->counts, id);
  for (uint32_t k = 0; k < count && offset > 0; k++) {
    uint32_t size = 0;
    int32_t next = read_entry_id_table(scratch, &size, offset, t);
    if (size != ANNOTATION_ENTRY_SIZE) return;
    int32_t v[3];
    // The entry is copied out because the next read reuses scratch; fn gets three aligned integers
    // that stay valid for the whole call.
    memcpy(v, scratch->buf, sizeof v);
    fn(v);
    offset = next;
  }
}

// The concept index of name (a trailing "_" left out), added with no counts when new.
uint32_t concept_of_name(annotation_state* s, const char* name) {
  // The name is looked up as it stands. rank_annotations has already cut the "_" from the
  // annotated names, so a tree node "PERSON" finds the concept annotated as "PERSON_".
  uint32_t index = find_hash_string(name, s->name_table);
  if (index != QB_ABSENT) return index;
  // This raises concept_count, which is why rank_annotations takes the number of annotated
  // concepts before it walks the tree. An index added here lies at or above that number and has no
  // entries in by_concept.
  index = (uint32_t)s->concept_count++;
  set_d_strings(s->concept_names, index, name);
  set_hash_string(s->name_table, name, index);
  set_int_array(s->concept_hits, index, 0);
  set_int_array(s->own_occurrences, index, 0);
  set_int_array(s->children_with_occurrences, index, 0);
  set_int_array(s->selected_concepts, index, 0);
  return index;
}

// "/A/B/C" gives "C", and a path without a slash is returned whole. The result points into the
// string the table returned, so it lasts no longer than that string.
const char* base_name(const path_table* t, uint32_t node) {
  const char* path = get_path_path_table(t, node);
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Depth-first walk of the tree from node 0, children in stored order, each
// node met once: enter(node, parent) before its children, leave(node,
// parent) after them (parent 100000000 for node 0).
template <class Enter, class Leave>
void walk_tree(const path_table* t, int_array* stack, int_array* seen, Enter enter, Leave leave) {
  // The walk keeps its own stack instead of recursing: slot 2 * depth holds the node and the slot
  // after it the index of the next child to try. Nodes that can't be reached from node 0 get
  // neither callback.
  if (!t || t->count == 0) return;
  for (uint32_t i = 0; i < t->count; i++) set_int_array(seen, i, 0);
  uint32_t depth = 0;
  set_int_array(stack, 0, 0);
  set_int_array(stack, 1, 0);
  set_int_array(seen, 0, 1);
  enter(0u, QB_ABSENT);
  while (depth != QB_ABSENT) {
    uint32_t node = (uint32_t)get_int_array(stack, 2 * depth);
    uint32_t j = (uint32_t)get_int_array(stack, 2 * depth + 1);
    uint32_t child = get_child_path_table(t, node, j);
    if (child == QB_ABSENT) {
      // The parent is the node one level down the stack. Leaving node 0 sets depth to QB_ABSENT,
      // which ends the loop.
      uint32_t parent = depth ? (uint32_t)get_int_array(stack, 2 * (depth - 1)) : QB_ABSENT;
      leave(node, parent);
      depth = depth ? depth - 1 : QB_ABSENT;
      continue;
    }
    // The child index moves on before the descent, so that the walk continues with the next
    // sibling when it comes back to this level.
    set_int_array(stack, 2 * depth + 1, (int32_t)j + 1);
    // Skipping children already seen keeps a node that is listed twice, or a cycle, from being
    // counted again or looping forever.
    if (child >= t->count || get_int_array(seen, child)) continue;
    set_int_array(seen, child, 1);
    enter(child, node);
    depth++;
    set_int_array(stack, 2 * depth, (int32_t)child);
    set_int_array(stack, 2 * depth + 1, 0);
  }
}

}  // namespace

annotation_state* new_annotation_state(void) {
  annotation_state* s = (annotation_state*)alloc_zeroed_mem(sizeof(annotation_state));
  if (!s) return nullptr;
  bool ok = true;
  // Each allocation stands to the left of "&& ok", so it is still attempted after an earlier one
  // failed, while ok stays false once any has failed.
  ok = (s->concept_table = new_hash_long(100)) && ok;
  ok = (s->concept_names = new_d_strings(100)) && ok;
  ok = (s->name_table = new_hash_string(100, 0)) && ok;
  ok = (s->concept_hits = new_int_array(100)) && ok;
  ok = (s->sequence_table = new_hash_lset(1000, 10)) && ok;
  ok = (s->sequence_occurrences = new_int_array(100)) && ok;
  ok = (s->sequence_offsets = new_int_array(100)) && ok;
  ok = (s->sequence_words = new_int_array(100)) && ok;
  ok = (s->by_sequence = new_id_table(1)) && ok;
  ok = (s->by_concept = new_id_table(1)) && ok;
  ok = (s->top_sequences = new_int_array(20)) && ok;
  ok = (s->own_occurrences = new_int_array(100)) && ok;
  ok = (s->children_with_occurrences = new_int_array(100)) && ok;
  ok = (s->result_tree = new_path_table()) && ok;
  ok = (s->selected_concepts = new_int_array(100)) && ok;
  ok = (s->selected_sequences = new_int_array(100)) && ok;
  ok = (s->log_documents = new_int_array(100)) && ok;
  ok = (s->log_offsets = new_int_array(100)) && ok;
  ok = (s->log_sequences = new_int_array(100)) && ok;
  if (!ok) {
    free_annotation_state(s);
    return nullptr;
  }
  // Zeroed memory is not yet the empty state: last_document and last_offset must be QB_ABSENT,
  // since 0 could be a real document or offset.
  reset_annotation_state(s);
  return s;
}

// Empties the state for reuse by clearing the tables and setting the counters to 0. The integer
// arrays keep their old values; slots are written again as concepts and sequences are added or
// ranked, so they must be read only within the current counts. s must not be null.
void reset_annotation_state(annotation_state* s) {
  s->concept_count = 0;
  clear_hash_long(s->concept_table);
  clear_d_strings(s->concept_names);
  clear_hash_string(s->name_table);
  s->sequence_count = 0;
  clear_hash_lset(s->sequence_table);
  s->words_used = 0;
  reset_id_table(s->by_sequence);
  reset_id_table(s->by_concept);
  s->top_count = 0;
  clear_path_table(s->result_tree);
  s->log_count = 0;
  s->last_document = (int32_t)QB_ABSENT;
  s->last_offset = (int32_t)QB_ABSENT;
  s->concept_tree = nullptr;
}

// Releases the tables and arrays the state owns. concept_tree is left alone because it belongs to
// the qqd.
void free_annotation_state(annotation_state* s) {
  if (!s) return;
  free_hash_long(s->concept_table);
  free_d_strings(s->concept_names, 0);
  free_hash_string(s->name_table);
  free_array(s->concept_hits);
  free_hash_lset(s->sequence_table);
  free_array(s->sequence_occurrences);
  free_array(s->sequence_offsets);
  free_array(s->sequence_words);
  free_id_table(s->by_sequence);
  free_id_table(s->by_concept);
  free_array(s->top_sequences);
  free_array(s->own_occurrences);
  free_array(s->children_with_occurrences);
  free_path_table(s->result_tree, 0);
  free_array(s->selected_concepts);
  free_array(s->selected_sequences);
  free_array(s->log_documents);
  free_array(s->log_offsets);
  free_array(s->log_sequences);
  free_mem(s);
}

// Finds or creates the concept, finds or creates the sequence, then records the occurrence.
// Repeated calls with the same arguments count again; the ranking later reduces them to one hit
// per concept and sequence. The name is stored only when the concept id is new.
void add_annotation(annotation_state* s, uint32_t concept_id, const char* name, const int32_t* sequence,
                    int32_t document, int32_t context_offset) {
  if (!s || !sequence || !name) return;
  uint32_t ci = find_hash_long(concept_id, s->concept_table);
  if (ci == QB_ABSENT) {
    ci = (uint32_t)s->concept_count;
    // concept_count is raised only after both stores succeed, so a failure here leaves the index
    // free for the next new concept.
    if (!set_int_array(s->concept_hits, ci, 0) || set_d_strings(s->concept_names, ci, name) != 1) return;
    set_hash_long(s->concept_table, concept_id, ci);
    s->concept_count++;
  }
  set_int_array(s->concept_hits, ci, get_int_array(s->concept_hits, ci) + 1);
  // Comparing set_count before and after the insertion tells a new sequence from one already
  // stored, as the returned id alone doesn't show it.
  uint32_t before = s->sequence_table->set_count;
  uint32_t id = add_set_hash_lset(s->sequence_table, (const uint32_t*)sequence);
  if (id == QB_ABSENT) return;
  if (s->sequence_table->set_count != before) {
    // Sequences lie end to end in sequence_words, each with its terminator. If the first has two
    // words, it starts at 0 and takes three slots, so the next starts at 3.
    set_int_array(s->sequence_offsets, id, (int32_t)s->words_used);
    set_int_array(s->sequence_occurrences, id, 0);
    uint32_t k = 0;
    for (; (uint32_t)sequence[k] != QB_LIST_END; k++) set_int_array(s->sequence_words, s->words_used + k, sequence[k]);
    set_int_array(s->sequence_words, s->words_used + k, (int32_t)QB_LIST_END);
    s->words_used += k + 1;
    s->sequence_count = s->sequence_table->set_count;
  }
  set_int_array(s->sequence_occurrences, id, get_int_array(s->sequence_occurrences, id) + 1);
  // The ranking reads these fields by position: v[0] offset, v[1] document, v[2] concept index.
  // The size must stay ANNOTATION_ENTRY_SIZE, or for_each_entry stops at the entry.
  int32_t entry[3] = {context_offset, document, (int32_t)ci};
  put_id_table(s->by_sequence, id, sizeof entry, entry);
  uint32_t n = (uint32_t)s->log_count;
  // The three log arrays run in parallel, with one slot per recorded annotation in call order.
  set_int_array(s->log_documents, n, document);
  set_int_array(s->log_offsets, n, context_offset);
  set_int_array(s->log_sequences, n, (int32_t)id);
  s->log_count = (int32_t)n + 1;
  s->last_document = document;
  s->last_offset = context_offset;
}

// Can be run again after more annotations, since it rebuilds its output from by_sequence and the
// sequence counts, which it leaves unchanged. Without q the limits are 20 sequences and 10
// concepts.
void rank_annotations(annotation_state* s, qqd* d, question_record* q) {
  if (!s) return;
  uint32_t max_entities = q ? (uint32_t)q->max_entities : 20;
  uint32_t max_concepts = q ? (uint32_t)q->max_concepts : 10;
  d_string* scratch = new_d_string(16);
  int_array* met = new_int_array(100);
  int_array* stack = new_int_array(100);
  int_array* seen = new_int_array(100);
  int_array* kept_node = new_int_array(100);
  // The work sits in its own block because C++ forbids a goto that jumps past initialised
  // variables into their scope. A failure here leaves the results of an earlier ranking as they
  // were.
  if (!scratch || !met || !stack || !seen || !kept_node) goto done;
  {
    // 1. The most frequent sequences.
    uint32_t n = max_entities < s->sequence_count ? max_entities : s->sequence_count;
    s->top_count = (int32_t)best_ids(s->top_sequences, n, s->sequence_count, s->sequence_occurrences);
    // 2. One hit per ci and kept sequence.
    uint32_t annotated = (uint32_t)s->concept_count;
    // Entries are appended, so those of an earlier ranking must go first or they would be counted
    // twice.
    reset_id_table(s->by_concept);
    for (uint32_t c = 0; c < annotated; c++) {
      set_int_array(s->concept_hits, c, 0);
      // Sequence ids start at 0, so -1 marks a concept that has met no sequence yet.
      set_int_array(met, c, -1);
    }
    for (int32_t k = 0; k < s->top_count; k++) {
      int32_t sequence = get_int_array(s->top_sequences, (uint32_t)k);
      for_each_entry(s->by_sequence, (uint32_t)sequence, scratch, [&](const int32_t* v) {
        uint32_t c = (uint32_t)v[2];
        // One remembered sequence per concept is enough, because all entries of a sequence are
        // read in one go. If concept 2 annotates sequence 4 in three documents, only the oldest
        // entry passes and adds one hit.
        if (c >= annotated || get_int_array(met, c) == sequence) return;
        set_int_array(met, c, sequence);
        set_int_array(s->concept_hits, c, get_int_array(s->concept_hits, c) + 1);
        int32_t entry[3] = {v[0], v[1], sequence};
        put_id_table(s->by_concept, c, sizeof entry, entry);
      });
    }
    // 3. Names without their final "_".
    clear_hash_string(s->name_table);
    for (uint32_t c = 0; c < annotated; c++) {
      const char* name = get_d_strings(nullptr, s->concept_names, c);
      size_t n = strlen(name);
      // Only one "_" is cut, so "A__" becomes "A_".
      set_n_d_string(scratch, name, n && name[n - 1] == '_' ? n - 1 : n);
      set_hash_string(s->name_table, scratch->buf ? scratch->buf : "", c);
      // Set here for every annotated concept, because those that are not in the tree compete for
      // selection too.
      set_int_array(s->own_occurrences, c, (int32_t)get_count_id_table(c, s->by_concept));
      set_int_array(s->children_with_occurrences, c, 0);
      set_int_array(s->selected_concepts, c, 0);
    }
    // 4. Own occurrences and children with occurrences over the tree.
    path_table* tree = d ? d->tree : nullptr;
    // The first walk ties each node to a concept on entry, so a parent's concept is known by the
    // time its children are left. Only direct children with entries of their own are counted, not
    // deeper descendants. Nodes with the same last path part share one concept, so their child
    // counts add up.
    walk_tree(
        tree, stack, seen, [&](uint32_t node, uint32_t) { set_int_array(kept_node, node, (int32_t)concept_of_name(s, base_name(tree, node))); },
        [&](uint32_t node, uint32_t parent) {
          uint32_t c = (uint32_t)get_int_array(kept_node, node);
          uint32_t own = get_count_id_table(c, s->by_concept);
          set_int_array(s->own_occurrences, c, (int32_t)own);
          if (own && parent != QB_ABSENT) {
            uint32_t pc = (uint32_t)get_int_array(kept_node, parent);
            set_int_array(s->children_with_occurrences, pc, get_int_array(s->children_with_occurrences, pc) + 1);
          }
        });
    // 5. The concepts with most own occurrences, among the annotated ones.
    uint32_t m = max_concepts < annotated ? max_concepts : annotated;
    // met has done its work as a marker and is reused for the list of best concepts.
    uint32_t selected = best_ids(met, m, annotated, s->own_occurrences);
    for (uint32_t k = 0; k < selected; k++) set_int_array(s->selected_concepts, (uint32_t)get_int_array(met, k), 1);
    // 6. The result tree.
    clear_path_table(s->result_tree);
    s->concept_tree = tree;
    if (tree && tree->count) {
      // Node 0 enters the result with its full path whether or not its concept was selected, so
      // every kept node has an ancestor to hang from.
      uint32_t root = add_path_path_table(s->result_tree, get_path_path_table(tree, 0));
      int_array* concept_of = kept_node;  // node -> ci, from the first walk
      // Maps each tree node to its place in the result tree: its own node if kept, otherwise that
      // of its nearest kept ancestor.
      int_array* node_result = new_int_array(tree->count);
      int_array* walk_stack = new_int_array(100);
      if (node_result && walk_stack) {
        set_int_array(node_result, 0, (int32_t)root);
        walk_tree(
            tree, walk_stack, seen,
            [&](uint32_t node, uint32_t parent) {
              if (node == 0) return;
              uint32_t under = (uint32_t)get_int_array(node_result, parent);
              // The parent's place is taken over first and replaced only if this node is kept.
              // With A over B over C and only C kept below A, B stands for A, so C is added
              // directly under A.
              set_int_array(node_result, node, (int32_t)under);
              uint32_t c = (uint32_t)get_int_array(concept_of, node);
              // A concept known only from the tree has an index of at least annotated, so it can
              // be kept only as a branching point with two or more children that have occurrences.
              bool keep = get_int_array(s->children_with_occurrences, c) > 1 ||
                          (c < annotated && get_int_array(s->selected_concepts, c));
              if (!keep) return;
              uint32_t id = add_child_path_table(s->result_tree, under, base_name(tree, node));
              if (id != QB_ABSENT) set_int_array(node_result, node, (int32_t)id);
            },
            [](uint32_t, uint32_t) {});
      }
      free_array(node_result);
      free_array(walk_stack);
    }
    // 7. The sequences of the selected concepts.
    for (uint32_t k = 0; k < s->sequence_count; k++) set_int_array(s->selected_sequences, k, 0);
    // by_concept holds only the most frequent sequences, so a flagged sequence is one of
    // top_sequences that at least one selected concept annotates. This step works without a tree
    // as well.
    for (uint32_t c = 0; c < annotated; c++) {
      if (!get_int_array(s->selected_concepts, c)) continue;
      for_each_entry(s->by_concept, c, scratch,
                     [&](const int32_t* v) { set_int_array(s->selected_sequences, (uint32_t)v[2], 1); });
    }
  }
done:
  // Both the full run and a failed allocation end here; the working arrays don't outlive the call.
  free_d_string(scratch);
  free_array(met);
  free_array(stack);
  free_array(seen);
  free_array(kept_node);
}

// Builds an empty result whose counters are 0 from the zeroed memory. As in new_annotation_state,
// all allocations are attempted before the outcome is checked, and a partly built result is given
// up as a whole.
qa_result* new_qa_result(void) {
  qa_result* r = (qa_result*)alloc_zeroed_mem(sizeof(qa_result));
  if (!r) return nullptr;
  bool ok = true;
  ok = (r->answer_concepts = new_int_array(20)) && ok;
  ok = (r->answer_counts = new_int_array(20)) && ok;
  ok = (r->answer_thirds = new_int_array(20)) && ok;
  ok = (r->answer_texts = new_d_strings(20)) && ok;
  ok = (r->documents_shown = new_int_array(20)) && ok;
  ok = (r->documents_found = new_int_array(20)) && ok;
  ok = (r->document_values = new_array_2d(20)) && ok;
  ok = (r->document_scores = new_array_2d(20)) && ok;
  ok = (r->matcher_texts = new_array_2d(20)) && ok;
  ok = (r->urls = new_array_2d(20)) && ok;
  ok = (r->stored_texts = new_array_2d(20)) && ok;
  ok = (r->text = new_d_string(1000)) && ok;
  ok = (r->annotations = new_annotation_state()) && ok;
  if (!ok) {
    free_qa_result(r, 0);
    return nullptr;
  }
  return r;
}

// Makes the result ready for another request without allocating its arrays again. Old answers stay
// in the arrays, so answer_count is what tells which slots hold current data.
void reset_qa_result(qa_result* r) {
  r->answer_count = 0;
  r->concept_number = 0;
  r->highest = 0;
  reset_d_string(r->text);
  reset_annotation_state(r->annotations);
}

// Nothing is released unless last_holder agrees, so a result with other holders keeps its arrays
// and its annotation state.
void free_qa_result(qa_result* r, int32_t owner) {
  if (!last_holder(r, owner)) return;
  free_array(r->answer_concepts);
  free_array(r->answer_counts);
  free_array(r->answer_thirds);
  free_d_strings(r->answer_texts, 0);
  free_array(r->documents_shown);
  free_array(r->documents_found);
  free_int_array_2d(r->document_values);
  free_int_array_2d(r->document_scores);
  free_d_strings_2d(r->matcher_texts);
  free_d_strings_2d(r->urls);
  free_d_strings_2d(r->stored_texts);
  free_d_string(r->text);
  free_annotation_state(r->annotations);
  free_mem(r);
}
