// sam_options: the settings a host chooses for a sentiment analysis, and
// sam_workspace: the pair of scratch holders one analysis borrows its
// temporaries from (the statistical side and the rule-based side). Both are
// created once per caller and reused from document to document; neither is
// locked.
//
// The product filter has no setter of its own: the host finds the d_string at
// offset 0 and writes it through the d_string slots. No slot reads or writes
// the statistical cutoff.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct pool_set_holder;

struct sam_options {
  d_string* product_filter;  // not empty: only matches of this product are used
  float rule_contribution;   // share of the rule-based probability in a hybrid one
  float threshold;           // above positive, below negative, equal neutral
  float cutoff;              // ranking cutoff of the statistical side
  float pos_to_neg_ratio;    // factor applied to positive rule ranks
};
static_assert(offsetof(sam_options, product_filter) == 0);
static_assert(offsetof(sam_options, rule_contribution) == 8);
static_assert(offsetof(sam_options, threshold) == 12);
static_assert(offsetof(sam_options, cutoff) == 16);
static_assert(offsetof(sam_options, pos_to_neg_ratio) == 20);
static_assert(sizeof(sam_options) == 24);

struct sam_workspace {
  uint32_t owner;
  uint32_t ref_count;
  pool_set_holder* statistical;  // used by the statistical classification
  pool_set_holder* rule;         // used by the rule-based side
};
static_assert(offsetof(sam_workspace, owner) == 0);
static_assert(offsetof(sam_workspace, ref_count) == 4);
static_assert(offsetof(sam_workspace, statistical) == 8);
static_assert(offsetof(sam_workspace, rule) == 16);
static_assert(sizeof(sam_workspace) == 24);

// ---- options

// New sentiment analysis options: an empty product filter (every product counted) and
// every number 0 (rule contribution, probability threshold, positive-to-negative ratio);
// free them with free_sam_options. Null when no memory.
sam_options* new_sam_options(void);
// Frees the analysis options record with its product filter text; nothing for
// a null options. Not for the options inside a settings record, which
// free_sam_settings frees.
void free_sam_options(sam_options* options);
// Empties the product filter of options (every product counted again) and sets the rule
// contribution to 0; the probability threshold and positive-to-negative ratio stay.
// options must not be null.
void clear_sam_options(sam_options* options);
// Sets the share (value) the rule-based probability takes in a hybrid
// analysis's combined probability; options not null.
void set_rule_contribution_sam_options(sam_options* options, float value);
// The share the rule-based probability takes in a hybrid analysis's combined
// probability (0 after creation or clear_sam_options); options not null.
float get_rule_contribution_sam_options(sam_options* options);
// Sets the probability threshold to value: a probability greater than it is
// positive, a lower one negative, one equal to it neutral; options not null.
void set_probability_threshold_sam_options(sam_options* options, float value);
// The probability threshold separating positive (greater) from negative
// (lower) results, a probability equal to it being neutral (0 after
// creation); options not null.
float get_probability_threshold_sam_options(sam_options* options);
// Sets the factor that multiplies the ranks of positive rules to value (0 makes
// positive rules count for nothing); options not null.
void set_pos_to_neg_ratio_sam_options(sam_options* options, float value);
// The factor that multiplies the ranks of positive rules (0 after creation, when
// positive rules count for nothing); options not null.
float get_pos_to_neg_ratio_sam_options(sam_options* options);

// ---- workspace

// A new sentiment analysis workspace with an empty scratch holder for the rule side and
// one for the statistical side, reference count 0 and owner key 0; one workspace serves
// one thread at a time. Release it with free_sam_workspace. Null when no memory.
sam_workspace* new_sam_workspace(void);
// At a reference count of 0 or 1, whatever owner, releases the workspace's
// rule-side and statistical scratch holders with every temporary they hold and
// frees the record; at a higher count lowers it by 1 when owner is the
// workspace's owner, else does nothing. Nothing for null.
void free_sam_workspace(sam_workspace* workspace, uint32_t owner);

// Nothing when owner is not the holder's; otherwise at a count below 2 releases
// the scratch pool (owner 0) and frees the holder, else lowers the count.
void free_scratch_holder_sam(pool_set_holder* holder, uint32_t owner);
