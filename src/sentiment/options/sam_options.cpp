/*
 * Creates and frees the options record, with its filter string and numeric settings, and a
 * workspace that owns two pool set holders. The workspace and the scratch holder are counted: a
 * free call drops one reference while two or more remain and releases the memory otherwise.
 */
#include "sentiment/options/sam_options.h"

#include "containers/pool/scratch_pool.h"
#include "memory/mem/mem.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "base/dstring/d_string.h"

sam_options* new_sam_options(void) {
  sam_options* o = (sam_options*)alloc_zeroed_mem(sizeof(sam_options));
  if (!o) return nullptr;
  o->product_filter = new_d_string(32);
  if (!o->product_filter) {
    free_mem(o);
    return nullptr;
  }
  return o;
}

void free_sam_options(sam_options* options) {
  if (!options) return;
  free_d_string(options->product_filter);
  free_mem(options);
}

// Empties the filter and zeroes the rule contribution; the threshold and the ratio keep their
// values.
void clear_sam_options(sam_options* options) {
  reset_d_string(options->product_filter);
  options->rule_contribution = 0;
}

void set_rule_contribution_sam_options(sam_options* options, float value) { options->rule_contribution = value; }
float get_rule_contribution_sam_options(sam_options* options) { return options->rule_contribution; }
void set_probability_threshold_sam_options(sam_options* options, float value) { options->threshold = value; }
float get_probability_threshold_sam_options(sam_options* options) { return options->threshold; }
void set_pos_to_neg_ratio_sam_options(sam_options* options, float value) { options->pos_to_neg_ratio = value; }
float get_pos_to_neg_ratio_sam_options(sam_options* options) { return options->pos_to_neg_ratio; }

sam_workspace* new_sam_workspace(void) {
  sam_workspace* w = (sam_workspace*)alloc_zeroed_mem(sizeof(sam_workspace));
  if (!w) return nullptr;
  w->statistical = new_pool_set_holder();
  // The second holder is tried only after the first succeeded, so a null rule stands for either
  // failure.
  w->rule = w->statistical ? new_pool_set_holder() : nullptr;
  if (!w->rule) {
    free_pool_set_holder(w->statistical, 0);
    free_mem(w);
    return nullptr;
  }
  return w;
}

// Below two references the workspace goes whatever owner is passed; from two on, only the matching
// owner lowers the count.
void free_sam_workspace(sam_workspace* workspace, uint32_t owner) {
  if (!workspace) return;
  if (workspace->ref_count < 2) {
    release_pool_set_holder(workspace->rule, 0);
    free_pool_set_holder(workspace->statistical, 0);
    free_mem(workspace);
  } else if (owner == workspace->owner) {
    workspace->ref_count--;
  }
}

// Here the owner must match even for the last reference. With a count of 3, two calls lower it to
// 1 and the third frees.
void free_scratch_holder_sam(pool_set_holder* holder, uint32_t owner) {
  if (!holder || owner != holder->owner) return;
  if (holder->ref_count < 2) {
    release_scratch_pool(holder->scratch, 0);
    free_mem(holder);
  } else {
    holder->ref_count--;
  }
}
