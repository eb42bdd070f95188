// union_qix: folds a second index into a first one, giving a new index
// written under a new prefix.
//
// Every unit of the second index is numbered after the first index's units.
// The alphabet is shared when the second index's alphabet continues the
// first's and can grow (ids of both indexes agree); otherwise, or when asked,
// a new alphabet takes the first index's terms with their ids, then the
// second's. Each term's postings are the first index's bytes as they stand,
// then the second's with only their first record re-encoded (its unit gap
// now counts from the term's last unit in the first index); skip pairs are
// copied (offsets shifted) or added before every skip-interval-th posting.
//
// Files written under the new prefix: ".alph", ".toc", ".expo" (when either
// index has a wildcard expander) and ".ctx" (context level above 1). The
// caller writes the index's tables file from the record returned.
#pragma once
#include <stdint.h>

struct qix;
struct scratch_pool;

// The united index (count 0, its tables its own; the alphabet, field names
// and tokenizer shared with one more reference), or null: an output file that
// cannot be created ("%s: cannot open file for writing\n", code 0), a
// first-index term that would change id in the new alphabet ("wrong mapping
// for main index alph\n") or corrupt postings or context records ("corrupted
// index\n"), both index-fatal; document tables that do not merge (reported
// by the merge); no memory. pool lends scratch strings to alphabet lookups.
qix* union_qix(qix* first, qix* second, const char* new_prefix, int32_t force_new_alph, scratch_pool* pool);
