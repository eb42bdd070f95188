// Test fixture of the trigger-set machine: a rule set whose alphabet starts
// with the 68 rule-node code names (so concept ids never collide with codes),
// text items filled by its tokenizer, a match state and a node store with its
// builder over that state.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "li_trigset_kit.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_sets/li_trigset_match.h"
#include "rules/rule_sets/li_trigset_node.h"
#include "rules/rule_build/li_top.h"
#include "rules/text_items/ti.h"
#include "rules/text_items/ti_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"

struct machine_fixture {
  li* rules;
  ti* t;
  li_match_state* state;
  trigset_node_store store{};
  trigset_node_builder builder{};
  bool open = false;

  machine_fixture() : rules(ti_test::rules_with({})), t(new_ti()), state(new_li_match_state()) {
    for (uint32_t c = 0; c < LI_TOP_COUNT; c++) add_alph_o(rules->alphabet, ("#code" + std::to_string(c)).c_str());
    rules->tokenization_mode = 1;  // sentences split at "."
    sync_alph_ti(t, rules->alphabet);
  }
  ~machine_fixture() {
    close();
    free_ti(t, rules, t->owner);
    free_li_match_state(state, rules, 0);
    free_li(rules, 0);
  }
  // Words of text become items; "." ends a sentence, a blank line a paragraph.
  void fill(const char* text) {
    reset_ti(t);
    sync_alph_ti(t, rules->alphabet);
    set_text_ti(t, text);
    fill_from_tokenizer_ti(t, rules, nullptr);
    finish_char_map_ti(t);
  }
  uint32_t label(const char* text) { return add_label_ti(t, text); }
  uint32_t concept_id(const char* name) { return add_alph_o(rules->alphabet, name); }
  // An item of label over words [start, end).
  uint32_t add(uint32_t label, uint32_t start, uint32_t end) {
    ti_item* item = new_item_ti(t);
    item->label = label;
    item->start = start;
    item->end = end;
    item->origin = TI_ORIGIN_CONCEPT;
    item->rule = 20;
    item->sentence = (uint32_t)get_int_array(t->word_sentences, start);
    return add_item_ti(t, item);
  }
  // The first item of label starting at word start.
  uint32_t item_at(uint32_t label, uint32_t start) {
    for (uint32_t i = 0; i < t->item_count; i++) {
      ti_item* it = get_item_ti(t, i);
      if (it && it->active && it->label == label && it->start == start) return i;
    }
    return QB_ABSENT;
  }
  // Store and builder over the match state, for the node-level tests.
  void open_store(uint32_t debug = 0) {
    open_trigset_node_store(&store, state, debug);
    open_trigset_node_builder(&builder, state);
    open = true;
  }
  void close() {
    if (!open) return;
    close_trigset_node_builder(&builder, state);
    close_trigset_node_store(&store, state);
    open = false;
  }
  // A node with the given constraint segment (bottom first) and no other stack.
  uint32_t node_with_constraints(const std::vector<int32_t>& con) {
    reset_trigset_node(&builder);
    add_state_pair_trigset_node(&builder, 0, 0);
    for (int32_t c : con) set_int_array(builder.con, builder.con_count++, c);
    builder.header[TSN_PREV_CON] = (int32_t)QB_ABSENT;
    builder.header[TSN_CONS_SIZE] = (int32_t)con.size();
    return store_trigset_node(&builder, &store);
  }
  // The constraint stack (bottom first) the builder holds for the successor,
  // following its link when it has no own segment.
  std::vector<int32_t> built_stack() {
    std::vector<int32_t> out;
    if (builder.con_count) {
      for (uint32_t i = 0; i < builder.con_count; i++) out.push_back(get_int_array(builder.con, i));
      return out;
    }
    std::vector<std::vector<int32_t>> segs;
    uint32_t o = (uint32_t)builder.header[TSN_PREV_CON];
    while (o != QB_ABSENT) {
      uint32_t seg = con_segment_trigset_node(&store, o);
      std::vector<int32_t> v;
      for (int32_t i = 1; seg != QB_ABSENT && i <= get_int_array(store.constraints, seg); i++)
        v.push_back(get_int_array(store.constraints, seg + i));
      segs.push_back(v);
      o = (uint32_t)node_word_trigset(&store, o, TSN_PREV_CON);
    }
    for (size_t i = segs.size(); i-- > 0;) out.insert(out.end(), segs[i].begin(), segs[i].end());
    return out;
  }
  // Runs the machine over the text items with a kit trigger set of the sequences.
  li_match_list* run(const std::vector<std::vector<uint32_t>>& paths, li_context* context = nullptr) {
    li_trigset* set = trigset_of_sequences(paths);
    match_li_trigset(state->first_list, t, rules, set, context, state);
    free_li_trigset(set, 0);
    return state->first_list;
  }
  // Records as text: "type/program:memory top first|params".
  std::vector<std::string> records() {
    std::vector<std::string> out;
    li_match_list* l = state->first_list;
    for (uint32_t r = 0; r < l->record_count; r++) {
      li_match_record* rec = (li_match_record*)get_ptr_array(l->records, r);
      std::string s = std::to_string(rec->program_type) + "/" + std::to_string(rec->program) + ":";
      for (uint32_t i = 0; i < rec->memory_count;
           i++) s += (i ? "," : "") + std::to_string(get_int_array(rec->memory, i));
      s += "|";
      for (uint32_t i = 0; i < rec->param_count;
           i++) s += (i ? "," : "") + std::to_string(get_int_array(rec->params, i));
      out.push_back(s);
    }
    return out;
  }
};
