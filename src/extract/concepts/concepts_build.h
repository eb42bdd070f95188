// The concept set build: a concepts configuration file compiled into an
// extraction-based concept set. The build writes the extraction-data
// configuration "<prefix>.config" (which stays on disk), records the concept
// names, hierarchy, levels and relation texts, has the extraction data built
// from that file, and attaches user dictionaries, the categorizers imported
// from taxonomy documents, the synonym matcher and the attribute tables.
//
// It is one stage of a longer compilation run by the caller and reports its
// steps 4, 5 and 6 to the progress callback; after each message it reads the
// caller's cancel flag, and a non-zero flag stops the build, which then
// releases everything it made and returns no set.
#pragma once
#include <stdint.h>

struct classifier;
struct concepts;
struct d_strings;
struct fpat;
struct int_array;
struct mcatobj;

// Receives each step message.
typedef void (*concepts_build_progress_fn)(const char* message);

// A new set (count 1) or null: after the configuration's own messages,
// "Unable to open temporary file %s.", "Unknown concept type.", a failed
// extraction-data build, or a stop by the cancel flag.
//
// progress and cancel may be null. The five ready objects (each may be null)
// go unchanged to the extraction-data build, which takes over the caller's
// reference of each one it stores. With any of the two classifiers and two
// pattern dictionaries given, the configuration's CLASSIFIER and ICLASSIFIER
// concepts are left out and the extra_count caller concepts (name, pattern
// number before which it goes, kind: 6 case-insensitive, else plain) take
// their places. attribute_files and attribute_names hold attribute_count
// entries each; a name that is no attribute's ("Unknown attribute name %s.",
// before the build starts), a file that cannot be opened ("%s: cannot open
// attribute file") or a count without both lists ("Attribute files and names
// are both needed.") fails the build with that report (code 0).
concepts* build_concepts(const char* config_path, const char* prefix, concepts_build_progress_fn progress,
                         const int32_t* cancel, classifier* ready_classifier, classifier* ready_iclassifier,
                         fpat* classifier_fpat, fpat* iclassifier_fpat, mcatobj* ready_categorizer,
                         uint32_t extra_count, d_strings* extra_names, int_array* extra_positions,
                         int_array* extra_kinds, d_strings* attribute_files, d_strings* attribute_names,
                         uint32_t attribute_count);
// build_concepts with nothing but the configuration and the prefix.
concepts* build_from_config_concepts(const char* config_path, const char* prefix);
// Builds a concept set from the concepts configuration file at config_path,
// writing the extraction-data configuration "<prefix>.config" (left on disk),
// and attaches attribute tables: file j of attribute_files (attribute_count
// entries, like attribute_names) holds "concept:value" lines and fills the
// table named by entry j of attribute_names, one of "Description",
// "UniqueConceptID", "Comments", "RelatedLinks", "Author", "CreationDate",
// "ModificationDate", "RuleStatus", "Query", "Thesaurus" (a later file of one
// name replaces the earlier table; a file naming no concept of the set gives
// none). Returns the set (count 1; free it with free_concepts), or null after
// the build's reported errors, among them (code 0) "Unknown attribute name
// %s." for another name (reported before the build starts), "%s: cannot open
// attribute file" with the path of a file that cannot be opened, and
// "Attribute files and names are both needed." for a count of 1 or more with
// either list null.
concepts* build_with_attributes_concepts(const char* config_path, const char* prefix, d_strings* attribute_files,
                                         d_strings* attribute_names, uint32_t attribute_count);
