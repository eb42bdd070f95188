// Taxonomy directory documents: a line-oriented XML text with a few
// directory-wide settings and one topic per category (name, rule, ratio, two
// biases, thesaurus entry, query). The import writes the categorizer's side
// files next to the document P and builds a categorizer from them:
//   P".tmpdir1" categories ("CATEGORY:name\nRatio:n\nrule\nENDCATEGORY\n"),
//   P".tmpdir2" rules ("k:name:first rule line\n"), P".tmpdir2.wt" weights,
//   P".thsrs" thesaurus and P".query" query lines ("name:text\n").
// The side files stay on disk. A ':' in a topic name is written
// "__QB_COLON__", so the colon-separated side files can hold any name.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct concepts;
struct d_string;
struct mcat_name_list;
struct mcatobj;
struct ptr_array;

struct qdir_topic {
  int32_t ratio;         // 10 unless a Ratio element says otherwise
  float relevancy_bias;  // 1.0
  float category_bias;   // 0.0
  uint32_t pad;
  d_string* name;        // colons written "__QB_COLON__"
  d_string* rules;
  d_string* thesaurus;
  d_string* query;
};
static_assert(sizeof(qdir_topic) == 48);
static_assert(offsetof(qdir_topic, relevancy_bias) == 4);
static_assert(offsetof(qdir_topic, category_bias) == 8);
static_assert(offsetof(qdir_topic, name) == 16);
static_assert(offsetof(qdir_topic, query) == 40);

struct qdir_tree {
  uint32_t topic_count;
  uint32_t pad;
  ptr_array* topics;            // qdir_topic*, in the order the topics end
  d_string* paragraph_fpat;     // empty when absent
  d_string* default_field;
  d_string* concepts_file;
  int32_t default_category_bias;
  int32_t case_sensitive_concepts;  // 0 or 1
  int32_t use_classifier;           // 0 or 1
  uint32_t pad2;
};
static_assert(sizeof(qdir_tree) == 56);
static_assert(offsetof(qdir_tree, topics) == 8);
static_assert(offsetof(qdir_tree, paragraph_fpat) == 16);
static_assert(offsetof(qdir_tree, concepts_file) == 32);
static_assert(offsetof(qdir_tree, default_category_bias) == 40);
static_assert(offsetof(qdir_tree, use_classifier) == 48);

// An empty tree; null when no memory.
qdir_tree* new_qdir_tree(void);
// Frees the tree with its topics; nothing for null.
void free_qdir_tree(qdir_tree* tree);

// Fills an empty tree from the document at path. 1, or 0 after
// "%s: cannot open file\n" (code 0) when the document does not open.
int32_t parse_xml_qdir_tree(qdir_tree* tree, const char* path);

// Rewrites a category file into a rules file: one "k:name:rule\n" line per
// category, with only the first line of a rule. 1, or 0 when either file does
// not open (nothing written).
int32_t convert_categories_to_rules_qdir(const char* category_path, const char* rules_path);

// Imports the document at document_path into a new categorizer (count 0) through
// the side files; the name list receives the concept names that rules refer to.
// sentence_path and concept_set may be null. Null when the document does not
// open, a side file does not open ("Unable to open %s for writing.\n", code 0)
// or the categorizer build fails (the side files then stay).
mcatobj* build_categorizer_qdir(const char* document_path, const char* tokenizer_path, const char* cases_path,
                                const char* case_mapping_path, const char* sentence_path, mcat_name_list* names,
                                concepts* concept_set);
