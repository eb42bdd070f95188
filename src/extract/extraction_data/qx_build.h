// Extraction data from its configuration file: the resources the file names
// are loaded, every MATCHER, NORMALIZER and GRAMMAR pattern becomes a pattern
// automaton over the lattice alphabet (a copy of the tagger's symbol
// alphabet), each level one minimal automaton, the CLASSIFIER, ICLASSIFIER,
// REGEX and IREGEX sources one matcher per group, and the conditional entries
// of the classifier sources one categorizer.
//
// Work files (the rules file of the conditional entries and the combining
// files) live in a private directory made for the call and removed with
// everything in it when the call ends, whatever the outcome.
#pragma once
#include <stdint.h>

struct classifier;
struct fpat;
struct mcatobj;
struct qx_data;

// A new qx_data (count 0, owner 0), or null after "Unable to open %s.",
// "Unknown file type in %s.", "Tagger not defined yet.", a loader's own
// message, the grammar checks ("A tagger should be specified for compiling
// grammars.", "A LEX_SYNTAX should be specified to compile the grammars.",
// "Undefined root for pattern %d.", "Text not defined for pattern %d.") or
// "Unchecked syntax error in concept definition"; on failure nothing is kept
// and the caller's objects stay the caller's.
//
// Ready objects: classifier (CLASSIFIER patterns) and classifier_fpat are
// stored as given; iclassifier, else iclassifier_fpat, in the ICLASSIFIER
// place; categorizer as given. A ready classifier or iclassifier suppresses
// the combining of its group. The data takes over the caller's reference of
// each object it stores.
qx_data* build_qxdata_with_classifier(const char* config_path, classifier* ready_classifier, classifier* iclassifier,
                                      fpat* classifier_fpat, fpat* iclassifier_fpat, mcatobj* ready_categorizer);
