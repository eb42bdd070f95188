// The index tool's run modes: which mode a command line names, and the
// options each mode requires, allows, and asks for under conditions. The
// rules are data: name lists with their message pairs, and for each mode its
// base rule and the choice that selects a further rule.
#include <string.h>

#include "search/serve/tool_options/tool_options.h"
#include "search/serve/tool_options/tool_options_internal.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// ---- message pairs: each has one "%s", the option named

#define BASE_MISSING(mode) "Error:  You must specify the option \"%s\" for the run mode \"" mode "\".\n"
// The pieces are joined as adjacent string literals, so the mode has to be passed as a literal and
// not as a variable. The one %s stays open until the check fills in the offending option.
#define BASE_NOT_ALLOWED(mode) "Error:  The option \"%s\" is not valid for the run mode \"" mode "\".\n"
// This pair is for rules picked because a certain option was given. The message names that option
// as the reason, which tells the user why a word that the mode allows in general is refused here.
#define IF_MISSING(option, mode)                                                                            \
  "Error:  If you specify the option \"" option "\" for the run mode \"" mode "\", you must also specify the " \
  "option \"%s\".\n"
#define IF_NOT_ALLOWED(option, mode)                                                                        \
  "Error:  If you specify the option \"" option "\" for the run mode \"" mode "\", you must not specify the " \
  "option \"%s\".\n"
// This pair is for rules applied because an option was not given, so the message points at the
// option whose absence matters.
#define UNLESS_MISSING(option, mode) \
  "Error:  Unless you specify the option \"" option "\" for the run mode \"" mode "\", you must specify the option \"%s\".\n"
// Here the %s comes first in the sentence and the fixed names follow. With -port and -query filled
// in, a stray -thread reads as: you can only specify -thread for -query if you also specify -port.
#define UNLESS_NOT_ALLOWED(option, mode) \
  "Error:  You can only specify the option \"%s\" for the run mode \"" mode "\" if you also specify \"" option "\".\n"

// This and the next four texts are complete and contain no %s. They are reported through a "%s"
// format, so they are never read as formats themselves.
const char NO_RUN_MODE[] = "Error:  You must specify a run mode.  Use the option \"-h\" for help.\n";
// Used when none of the -build choices is given. A required list could not express this, because
// it can demand a fixed set of names but not one out of several.
const char BUILD_NO_SOURCE[] =
    "Error:  You must specify the option \"-list\", \"-flatsite\", or \"-port\" for the run mode \"-build\".\n";
const char BUILD_PATCH_NO_SOURCE[] =
    "Error:  You must specify the option \"-list\" or \"-bool\" for the run mode \"-build_patch\".\n";
// The two options are each allowed on their own for -query, so the name lists cannot refuse the
// pair. query_server_rules tests for it by hand.
const char ALPH_AND_SALPH[] = "Error:  You must not specify the options \"-alph\" and \"-salph\" together.\n";
const char LOG_LEVEL_ALONE[] = "Error:  You must specify the options \"-log_level\" and \"-log_prefix\" together.\n";

// ---- name lists: required lists in the order their absence is reported

const char* const NOTHING[] = {nullptr};

// A required list begins with the mode's own option. That name is known to be given when the list
// is used, but it has to stand here, because a given name found in neither list is refused, and
// the mode option itself would otherwise be the first stranger.
const char* const CREATE_PARSE_REPOSITORY_REQUIRED[] = {"-create_parse_repository", nullptr};

// The order fixes which gap is reported: -union -prefix a lacks both -prefix2 and -new_prefix, and
// the message names -prefix2.
const char* const UNION_REQUIRED[] = {"-union", "-prefix", "-prefix2", "-new_prefix", nullptr};

const char* const UNION_ALLOWED[] = {
    "-alph_merge", "-mmap", "-mmap2", "-salph", "-salph2", "-append_alph", nullptr};

const char* const DELETE_DOC_REQUIRED[] = {"-delete_doc", "-list", nullptr};

// For -delete_doc the prefixes are optional and only -list is demanded, so a line with no prefix
// at all passes these lists.
const char* const DELETE_DOC_ALLOWED[] = {"-builder_prefix", "-prefix", "-new_prefix", nullptr};

// Modes like this one are paired with the empty list NOTHING, so they accept exactly the names
// written here and refuse every other recorded option.
const char* const CREATE_ROUTER_REQUIRED[] = {"-create_router", "-prefix", "-router", nullptr};

const char* const CREATE_ALPH_MMAP_REQUIRED[] = {"-create_alph_mmap", "-prefix", nullptr};

const char* const LIST_URLS_REQUIRED[] = {"-list_urls", nullptr};

const char* const LIST_URLS_ALLOWED[] = {"-prefix", "-main_builder_prefix", nullptr};

const char* const UPDATE_BOOL_REQUIRED[] = {"-update_bool", "-prefix", "-new_prefix", "-bool", nullptr};

const char* const GLOBAL_UPDATE_REQUIRED[] = {"-global_update", "-multi_prefix", nullptr};

const char* const APPLY_PATCH_REQUIRED[] = {"-apply_patch", "-prefix", "-new_prefix", nullptr};

// The option -sort is a run mode here and also an option of -create_mmap. There is no clash,
// because -create_mmap stands earlier in RUN_MODES and so decides a line that has both.
const char* const SORT_REQUIRED[] = {"-sort", "-prefix", "-new_prefix", nullptr};

const char* const CHECK_SORTED_REQUIRED[] = {"-check_sorted", "-prefix", nullptr};

const char* const CHECK_SORTED_ALLOWED[] = {"-load_ccd", nullptr};

const char* const CHECK_INCLUSIVE_REQUIRED[] = {"-check_inclusive", "-prefix", "-prefix2", nullptr};

const char* const VIRTUAL_BUILDER_SERVER_REQUIRED[] = {"-virtual_builder_server", "-qbs_port", nullptr};

// The lists are about names alone. How many values an option takes, and whether they are well
// formed, has been settled by the time the rules run, so an option such as -bes may be repeated
// without any entry here.
const char* const VIRTUAL_BUILDER_SERVER_ALLOWED[] = {
    "-timeout", "-thread", "-log_level", "-log_prefix", "-log_resume", "-log_flags", "-log_max_files",
    "-log_max_entries", "-cache_interval", "-server_policy", "-segment_policy", "-bes", "-bes_host",
    "-bes_bs_port", "-bes_qs_port", "-bes_prefix", "-bes_max_segments", "-skt_queue_size", "-vid_prefix",
    nullptr};

// Although this mode builds an index, no -prefix is demanded, and none is allowed either: it is
// missing from both lists, so giving it is refused.
const char* const BUILDER_SERVER_REQUIRED[] = {
    "-builder_server", "-tkzo", "-fields", "-sent_tkzo", "-ext", nullptr};

const char* const BUILDER_SERVER_ALLOWED[] = {
    "-ctx", "-ccd", "-max_info", "-timeout", "-thread", "-qbs_port", "-log_level", "-log_prefix",
    "-log_resume", "-log_flags", "-log_max_files", "-log_max_entries", "-max_vdocs_in_builder",
    "-max_index_size_byte_count", "-max_index_size_doc_count", "-cleanup_index_dirs", "-x_coord_field",
    "-y_coord_field", "-z_coord_field", "-log_file", "-skt_queue_size", "-schemaless", nullptr};

const char* const LIST_WORDS_IN_ALPH_REQUIRED[] = {"-list_words_in_alph", "-alph", nullptr};

const char* const CALLBACK_COLL_REQUIRED[] = {
    "-callback_coll", "-prefix", "-list", "-ext", "-tkzo", "-fields", "-sent_tkzo", nullptr};

// To permit a new option for a mode with a single rule, one entry here is enough. Modes with
// choices need the name in their base list and in each narrower list that should accept it.
const char* const CALLBACK_COLL_ALLOWED[] = {"-ctx", "-ccd", "-max_info", "-chunk_size", nullptr};

const char* const UNINDEX_REQUIRED[] = {"-unindex", "-prefix", nullptr};

const char* const UNINDEX_ALLOWED[] = {"-chunk_size", nullptr};

const char* const BUILD_PATCH_REQUIRED[] = {"-build_patch", "-prefix", nullptr};

// Neither option can be required, as either one will do. Both are therefore merely allowed, and
// BUILD_PATCH_CHOICES sees to it that at least one is given.
const char* const BUILD_PATCH_ALLOWED[] = {"-list", "-bool", nullptr};

const char* const CREATE_MMAP_REQUIRED[] = {"-create_mmap", "-prefix", nullptr};

// The base rule lets both names through. Which combinations are right is left to the two narrower
// rules: -new_prefix must come with -sort, and -sort must come with -new_prefix.
const char* const CREATE_MMAP_ALLOWED[] = {"-sort", "-new_prefix", nullptr};

// Repeats the names of the base rule, because each rule checks the whole line anew. A name left
// out here would be refused as a stranger even though the base rule had just accepted it.
const char* const CREATE_MMAP_IF_SORT_REQUIRED[] = {"-create_mmap", "-prefix", "-sort", "-new_prefix", nullptr};

const char* const CREATE_MMAP_UNLESS_SORT_REQUIRED[] = {"-create_mmap", "-prefix", nullptr};

const char* const CHECK_REQUIRED[] = {"-check", nullptr};

// Covers lines with and without -list, so it is the wider of the -check lists. The refusal that
// explains the connection with -list comes from the two narrower rules.
const char* const CHECK_ALLOWED[] = {
    "-prefix", "-builder_prefix", "-list", "-ext", "-tkzo", "-fields", "-sent_tkzo", "-load_ccd", "-salph",
    nullptr};

// With -list, the check needs the same text-reading options as a build: -ext, -tkzo, -fields and
// -sent_tkzo all become required.
const char* const CHECK_IF_LIST_REQUIRED[] = {
    "-check", "-prefix", "-list", "-ext", "-tkzo", "-fields", "-sent_tkzo", nullptr};

const char* const CHECK_IF_LIST_ALLOWED[] = {"-load_ccd", nullptr};

const char* const CHECK_UNLESS_LIST_REQUIRED[] = {"-check", nullptr};

// Without -list those text options are strangers, while -builder_prefix and -salph, which are
// refused with -list, are allowed.
const char* const CHECK_UNLESS_LIST_ALLOWED[] = {"-prefix", "-builder_prefix", "-load_ccd", "-salph", nullptr};

// Checked before the document source is considered. The line -build -prefix p is therefore refused
// for -tkzo, and the user hears about the missing source only after these options are complete.
const char* const BUILD_REQUIRED[] = {"-build", "-prefix", "-tkzo", "-fields", "-sent_tkzo", nullptr};

// This has to contain each name that one of the source rules below requires or allows and that is
// not already in BUILD_REQUIRED. The base rule runs first, so a name added to a narrower list
// alone would still be refused here, as not valid for -build.
const char* const BUILD_ALLOWED[] = {
    "-list", "-flatsite", "-doc_start", "-doc_end", "-url_start", "-url_end", "-type_start", "-type_end",
    "-default_type", "-date_field", "-to_date_field", "-preserve_flatsite_tags", "-ctx", "-alph", "-ccd",
    "-max_info", "-boolean_term_separator", "-qqx", "-character_normalizer", "-int_sorter",
    "-save_nb_doc_terms", "-chunk_size", "-port", "-connect_timeout", "-reconnect_timeout", "-x_coord_field",
    "-y_coord_field", "-z_coord_field", "-log_prefix", "-log_level", "-log_resume", "-log_flags",
    "-log_max_files", "-log_max_entries", "-parse_repository", "-mmap", "-chunk_only", "-builder", "-ext",
    "-salph", "-preprocessor_plugin", "-listen_address", nullptr};

// The flat-site source asks for the most. Start and end marks, -default_type, -date_field and -ext
// are all required, and a bare -flatsite f is refused for -doc_start, the first gap in this order.
const char* const BUILD_IF_FLATSITE_REQUIRED[] = {
    "-build", "-prefix", "-flatsite", "-doc_start", "-doc_end", "-url_start", "-url_end", "-type_start",
    "-type_end", "-default_type", "-date_field", "-ext", "-tkzo", "-fields", "-sent_tkzo", nullptr};

// Leaves out -builder, -salph, -mmap and -preprocessor_plugin, among others, so these are refused
// with -flatsite although the base list allows them.
const char* const BUILD_IF_FLATSITE_ALLOWED[] = {
    "-to_date_field", "-preserve_flatsite_tags", "-ctx", "-alph", "-ccd", "-max_info",
    "-boolean_term_separator", "-character_normalizer", "-log_prefix", "-log_level", "-log_resume",
    "-log_flags", "-log_max_files", "-log_max_entries", "-int_sorter", "-parse_repository", "-qqx",
    "-chunk_size", nullptr};

const char* const BUILD_IF_LIST_REQUIRED[] = {
    "-build", "-prefix", "-list", "-ext", "-tkzo", "-fields", "-sent_tkzo", nullptr};

// Includes -builder, so -list and -builder may stand together. The line is then judged by this
// rule, as -list is the earlier choice. The option -port is left out, so a line with both -list
// and -port is refused.
const char* const BUILD_IF_LIST_ALLOWED[] = {
    "-preprocessor_plugin", "-ctx", "-alph", "-ccd", "-max_info", "-boolean_term_separator", "-qqx",
    "-character_normalizer", "-int_sorter", "-save_nb_doc_terms", "-chunk_size", "-x_coord_field",
    "-y_coord_field", "-z_coord_field", "-log_prefix", "-log_level", "-log_resume", "-log_flags",
    "-log_max_files", "-log_max_entries", "-parse_repository", "-mmap", "-chunk_only", "-builder", "-salph",
    "-listen_address", nullptr};

const char* const BUILD_IF_PORT_REQUIRED[] = {
    "-build", "-prefix", "-tkzo", "-fields", "-sent_tkzo", "-port", "-ext", nullptr};

// The only source list that contains -connect_timeout and -reconnect_timeout, so for -build these
// two need -port. The coordinate fields, -builder and -listen_address are refused here.
const char* const BUILD_IF_PORT_ALLOWED[] = {
    "-preprocessor_plugin", "-ctx", "-alph", "-ccd", "-max_info", "-boolean_term_separator", "-qqx",
    "-character_normalizer", "-int_sorter", "-save_nb_doc_terms", "-chunk_size", "-connect_timeout",
    "-reconnect_timeout", "-log_prefix", "-log_level", "-log_resume", "-log_flags", "-log_max_files",
    "-log_max_entries", "-parse_repository", nullptr};

// Applies only when -builder stands without -flatsite, -list and -port, since those are tried
// first. Unlike the other three sources, it neither requires nor allows -ext.
const char* const BUILD_IF_BUILDER_REQUIRED[] = {
    "-build", "-prefix", "-tkzo", "-fields", "-sent_tkzo", "-builder", nullptr};

const char* const BUILD_IF_BUILDER_ALLOWED[] = {
    "-preprocessor_plugin", "-ctx", "-alph", "-ccd", "-max_info", "-boolean_term_separator", "-qqx",
    "-character_normalizer", "-int_sorter", "-save_nb_doc_terms", "-chunk_size", "-x_coord_field",
    "-y_coord_field", "-z_coord_field", "-log_prefix", "-log_level", "-log_resume", "-log_flags",
    "-log_max_files", "-log_max_entries", "-parse_repository", "-mmap", "-salph", "-listen_address", nullptr};

const char* const QUERY_REQUIRED[] = {"-query", nullptr};

// The widest -query list, with all names that any later -query rule can accept. Passing it says
// little, because a -query line still goes through the rule of its index source, if it names one,
// and then through the server rules.
const char* const QUERY_ALLOWED[] = {
    "-prefix", "-main_aux_prefix", "-multi_prefix", "-dynamic_vsvr", "-vid_prefix", "-vsvr", "-acc_size",
    "-load_ccd", "-use_ccd", "-alph", "-salph", "-mmap", "-router", "-port", "-thread", "-close_socket",
    "-timeout", "-admin-port", "-log_level", "-log_prefix", "-log_resume", "-log_flags", "-log_max_files",
    "-log_max_entries", "-query_mapping", "-qis_router", "-qis_allow_inexact_matches", "-qqd",
    "-speller_config", "-phrase_recognizer", "-debug", "-return_all_result_in_fsearch", "-max_qa_answer",
    "-concept_types", "-vsvr_conf", "-parse_repository", "-builder_prefix", "-tkzo", "-fields",
    "-main_builder_prefix", "-skt_queue_size", "-authenticator", "-authenticator_mode", "-auth_proxy",
    "-vyx_params", "-max_wildcard_expansions", "-wildcard_expansion_dist", nullptr};

const char* const QUERY_IF_PREFIX_REQUIRED[] = {"-query", "-prefix", nullptr};

// None of the other four index sources appears here, and the same is true of the lists for those
// sources. Two sources on one line are therefore always refused: with -prefix p -vsvr 1 h 80 the
// earlier choice -prefix picks this rule, and -vsvr is reported as the stranger.
const char* const QUERY_IF_PREFIX_ALLOWED[] = {
    "-acc_size", "-load_ccd", "-use_ccd", "-alph", "-salph", "-mmap", "-router", "-port", "-thread",
    "-close_socket", "-timeout", "-admin-port", "-log_level", "-log_prefix", "-query_mapping", "-qis_router",
    "-qis_allow_inexact_matches", "-qqd", "-speller_config", "-phrase_recognizer", "-debug",
    "-return_all_result_in_fsearch", "-max_qa_answer", "-concept_types", "-parse_repository",
    "-skt_queue_size", "-authenticator", "-authenticator_mode", "-auth_proxy", "-vyx_params",
    "-max_wildcard_expansions", "-wildcard_expansion_dist", nullptr};

const char* const QUERY_IF_MAIN_AUX_PREFIX_REQUIRED[] = {"-query", "-main_aux_prefix", nullptr};

// The list for -prefix without -max_qa_answer, -concept_types, -max_wildcard_expansions and
// -wildcard_expansion_dist, which are therefore refused for a main and auxiliary pair.
const char* const QUERY_IF_MAIN_AUX_PREFIX_ALLOWED[] = {
    "-acc_size", "-load_ccd", "-use_ccd", "-alph", "-salph", "-mmap", "-router", "-port", "-thread",
    "-close_socket", "-timeout", "-admin-port", "-log_level", "-log_prefix", "-query_mapping", "-qis_router",
    "-qis_allow_inexact_matches", "-qqd", "-speller_config", "-phrase_recognizer", "-debug",
    "-return_all_result_in_fsearch", "-parse_repository", "-skt_queue_size", "-authenticator",
    "-authenticator_mode", "-auth_proxy", "-vyx_params", nullptr};

const char* const QUERY_IF_MULTI_PREFIX_REQUIRED[] = {"-query", "-multi_prefix", nullptr};

// Holds the same names as the list for -main_aux_prefix. They are separate arrays, so a change
// meant for both sources has to be made twice.
const char* const QUERY_IF_MULTI_PREFIX_ALLOWED[] = {
    "-acc_size", "-load_ccd", "-use_ccd", "-alph", "-salph", "-mmap", "-router", "-port", "-thread",
    "-close_socket", "-timeout", "-admin-port", "-log_level", "-log_prefix", "-query_mapping", "-qis_router",
    "-qis_allow_inexact_matches", "-qqd", "-speller_config", "-phrase_recognizer", "-debug",
    "-return_all_result_in_fsearch", "-parse_repository", "-skt_queue_size", "-authenticator",
    "-authenticator_mode", "-auth_proxy", "-vyx_params", nullptr};

const char* const QUERY_IF_VSVR_REQUIRED[] = {"-query", "-vsvr", nullptr};

// Options about a local index, such as -acc_size, -load_ccd, -alph and -mmap, are missing here,
// while -vid_prefix and -vsvr_conf are added.
const char* const QUERY_IF_VSVR_ALLOWED[] = {
    "-router", "-port", "-thread", "-close_socket", "-timeout", "-admin-port", "-log_level", "-log_prefix",
    "-vid_prefix", "-query_mapping", "-qis_router", "-qis_allow_inexact_matches", "-qqd", "-speller_config",
    "-phrase_recognizer", "-debug", "-return_all_result_in_fsearch", "-vsvr_conf", "-parse_repository",
    "-skt_queue_size", "-authenticator", "-authenticator_mode", "-auth_proxy", "-vyx_params", nullptr};

// The only index source that demands -port by itself. Without it the line is refused here, before
// the server rules are reached.
const char* const QUERY_IF_DYNAMIC_VSVR_REQUIRED[] = {"-query", "-dynamic_vsvr", "-port", nullptr};

const char* const QUERY_IF_DYNAMIC_VSVR_ALLOWED[] = {
    "-thread", "-close_socket", "-timeout", "-admin-port", "-log_level", "-log_prefix", "-log_resume",
    "-log_flags", "-log_max_files", "-log_max_entries", "-vid_prefix", "-debug", "-skt_queue_size", nullptr};

const char* const QUERY_IF_PORT_REQUIRED[] = {"-query", "-port", nullptr};

// Compared with the base list, -builder_prefix, -tkzo and -fields are gone, so those three belong
// to lines without -port. Log options are still allowed at this point, because the rule that
// follows this one decides about them.
const char* const QUERY_IF_PORT_ALLOWED[] = {
    "-prefix", "-main_aux_prefix", "-multi_prefix", "-dynamic_vsvr", "-vid_prefix", "-vsvr", "-acc_size",
    "-load_ccd", "-use_ccd", "-alph", "-salph", "-mmap", "-router", "-thread", "-close_socket", "-timeout",
    "-admin-port", "-log_level", "-log_prefix", "-log_resume", "-log_flags", "-log_max_files",
    "-log_max_entries", "-query_mapping", "-qis_router", "-qis_allow_inexact_matches", "-qqd",
    "-speller_config", "-phrase_recognizer", "-debug", "-return_all_result_in_fsearch", "-max_qa_answer",
    "-concept_types", "-vsvr_conf", "-parse_repository", "-skt_queue_size", "-main_builder_prefix",
    "-authenticator", "-authenticator_mode", "-auth_proxy", "-vyx_params", "-max_wildcard_expansions",
    "-wildcard_expansion_dist", nullptr};

// By the time this list is used, all four names have been confirmed one by one. They are listed so
// that the search for strangers accepts them.
const char* const QUERY_IF_LOG_LEVEL_REQUIRED[] = {"-query", "-port", "-log_level", "-log_prefix", nullptr};

// Shorter than the list for lines without -log_level: -max_qa_answer, -vsvr_conf and
// -main_builder_prefix are not in it. A line with one of them passes the -port rule and is refused
// here once -log_level is given.
const char* const QUERY_IF_LOG_LEVEL_ALLOWED[] = {
    "-prefix", "-main_aux_prefix", "-multi_prefix", "-dynamic_vsvr", "-vid_prefix", "-vsvr", "-acc_size",
    "-load_ccd", "-use_ccd", "-alph", "-salph", "-mmap", "-router", "-thread", "-close_socket", "-timeout",
    "-admin-port", "-query_mapping", "-qis_router", "-qis_allow_inexact_matches", "-qqd", "-speller_config",
    "-phrase_recognizer", "-debug", "-return_all_result_in_fsearch", "-concept_types", "-parse_repository",
    "-skt_queue_size", "-authenticator", "-authenticator_mode", "-auth_proxy", "-vyx_params",
    "-max_wildcard_expansions", "-wildcard_expansion_dist", nullptr};

const char* const QUERY_UNLESS_LOG_LEVEL_REQUIRED[] = {"-query", "-port", nullptr};

// Contains no option that starts with -log_, so a lone -log_prefix ends here, with the message
// that it needs -log_level.
const char* const QUERY_UNLESS_LOG_LEVEL_ALLOWED[] = {
    "-prefix", "-main_aux_prefix", "-multi_prefix", "-dynamic_vsvr", "-vid_prefix", "-vsvr", "-acc_size",
    "-load_ccd", "-use_ccd", "-alph", "-salph", "-mmap", "-router", "-thread", "-close_socket", "-timeout",
    "-admin-port", "-query_mapping", "-qis_router", "-qis_allow_inexact_matches", "-qqd", "-speller_config",
    "-phrase_recognizer", "-debug", "-return_all_result_in_fsearch", "-max_qa_answer", "-concept_types",
    "-vsvr_conf", "-parse_repository", "-skt_queue_size", "-main_builder_prefix", "-authenticator",
    "-authenticator_mode", "-auth_proxy", "-vyx_params", "-max_wildcard_expansions",
    "-wildcard_expansion_dist", nullptr};

const char* const QUERY_UNLESS_PORT_REQUIRED[] = {"-query", nullptr};

// The options of a listening server are absent: -thread, -timeout, -close_socket, -admin-port,
// -skt_queue_size and the log options. The line -query -prefix p -thread 4 passes the -prefix rule
// and is refused here, with the hint that -thread needs -port.
const char* const QUERY_UNLESS_PORT_ALLOWED[] = {
    "-prefix", "-main_aux_prefix", "-multi_prefix", "-dynamic_vsvr", "-vid_prefix", "-vsvr", "-acc_size",
    "-load_ccd", "-use_ccd", "-alph", "-salph", "-mmap", "-router", "-query_mapping", "-qis_router",
    "-qis_allow_inexact_matches", "-qqd", "-speller_config", "-phrase_recognizer", "-debug",
    "-return_all_result_in_fsearch", "-max_qa_answer", "-concept_types", "-parse_repository",
    "-builder_prefix", "-tkzo", "-fields", "-main_builder_prefix", "-authenticator", "-authenticator_mode",
    "-auth_proxy", "-vyx_params", "-max_wildcard_expansions", "-wildcard_expansion_dist", nullptr};

// ---- rules

struct list_rule {
  // Ends with a null pointer and must not itself be null. The order matters, since the first name
  // not given is the one reported.
  const char* const* required;
  // Also ended by a null pointer and never null. A rule without optional names points to NOTHING,
  // because the search reads the first element without testing the pointer. The order of this list
  // has no effect.
  const char* const* allowed;
  const char* missing;      // format naming the first required option not given
  const char* not_allowed;  // format naming the first given option not required or allowed
};

// The rules below hold nothing but addresses and string literals, so they are set up at compile
// time and can be used at any moment of program start. Each message pair must fit the pair of
// lists next to it, as nothing checks that the mode named in a text is the mode of the lists.
const list_rule CREATE_PARSE_REPOSITORY_RULE = {CREATE_PARSE_REPOSITORY_REQUIRED, NOTHING,
                                                BASE_MISSING("-create_parse_repository"),
                                                BASE_NOT_ALLOWED("-create_parse_repository")};
const list_rule UNION_RULE = {UNION_REQUIRED, UNION_ALLOWED,
                              BASE_MISSING("-union"),
                              BASE_NOT_ALLOWED("-union")};
const list_rule DELETE_DOC_RULE = {DELETE_DOC_REQUIRED, DELETE_DOC_ALLOWED,
                                   BASE_MISSING("-delete_doc"),
                                   BASE_NOT_ALLOWED("-delete_doc")};
const list_rule CREATE_ROUTER_RULE = {CREATE_ROUTER_REQUIRED, NOTHING,
                                      BASE_MISSING("-create_router"),
                                      BASE_NOT_ALLOWED("-create_router")};
const list_rule CREATE_ALPH_MMAP_RULE = {CREATE_ALPH_MMAP_REQUIRED, NOTHING,
                                         BASE_MISSING("-create_alph_mmap"),
                                         BASE_NOT_ALLOWED("-create_alph_mmap")};
const list_rule LIST_URLS_RULE = {LIST_URLS_REQUIRED, LIST_URLS_ALLOWED,
                                  BASE_MISSING("-list_urls"),
                                  BASE_NOT_ALLOWED("-list_urls")};
const list_rule UPDATE_BOOL_RULE = {UPDATE_BOOL_REQUIRED, NOTHING,
                                    BASE_MISSING("-update_bool"),
                                    BASE_NOT_ALLOWED("-update_bool")};
const list_rule GLOBAL_UPDATE_RULE = {GLOBAL_UPDATE_REQUIRED, NOTHING,
                                      BASE_MISSING("-global_update"),
                                      BASE_NOT_ALLOWED("-global_update")};
const list_rule APPLY_PATCH_RULE = {APPLY_PATCH_REQUIRED, NOTHING,
                                    BASE_MISSING("-apply_patch"),
                                    BASE_NOT_ALLOWED("-apply_patch")};
const list_rule SORT_RULE = {SORT_REQUIRED, NOTHING, BASE_MISSING("-sort"), BASE_NOT_ALLOWED("-sort")};
const list_rule CHECK_SORTED_RULE = {CHECK_SORTED_REQUIRED, CHECK_SORTED_ALLOWED,
                                     BASE_MISSING("-check_sorted"),
                                     BASE_NOT_ALLOWED("-check_sorted")};
const list_rule CHECK_INCLUSIVE_RULE = {CHECK_INCLUSIVE_REQUIRED, NOTHING,
                                        BASE_MISSING("-check_inclusive"),
                                        BASE_NOT_ALLOWED("-check_inclusive")};
const list_rule VIRTUAL_BUILDER_SERVER_RULE = {VIRTUAL_BUILDER_SERVER_REQUIRED, VIRTUAL_BUILDER_SERVER_ALLOWED,
                                               BASE_MISSING("-virtual_builder_server"),
                                               BASE_NOT_ALLOWED("-virtual_builder_server")};
const list_rule BUILDER_SERVER_RULE = {BUILDER_SERVER_REQUIRED, BUILDER_SERVER_ALLOWED,
                                       BASE_MISSING("-builder_server"),
                                       BASE_NOT_ALLOWED("-builder_server")};
const list_rule LIST_WORDS_IN_ALPH_RULE = {LIST_WORDS_IN_ALPH_REQUIRED, NOTHING,
                                           BASE_MISSING("-list_words_in_alph"),
                                           BASE_NOT_ALLOWED("-list_words_in_alph")};
const list_rule CALLBACK_COLL_RULE = {CALLBACK_COLL_REQUIRED, CALLBACK_COLL_ALLOWED,
                                      BASE_MISSING("-callback_colll"),
                                      BASE_NOT_ALLOWED("-callback_coll")};
const list_rule UNINDEX_RULE = {UNINDEX_REQUIRED, UNINDEX_ALLOWED,
                                BASE_MISSING("-unindex"),
                                BASE_NOT_ALLOWED("-unindex")};
const list_rule BUILD_PATCH_RULE = {BUILD_PATCH_REQUIRED, BUILD_PATCH_ALLOWED,
                                    BASE_MISSING("-build_patch"),
                                    BASE_NOT_ALLOWED("-build_patch")};
const list_rule CREATE_MMAP_RULE = {CREATE_MMAP_REQUIRED, CREATE_MMAP_ALLOWED,
                                    BASE_MISSING("-create_mmap"),
                                    BASE_NOT_ALLOWED("-create_mmap")};
// Follows CREATE_MMAP_RULE when -sort is given. For -create_mmap -prefix p -sort, the base rule is
// content and this one refuses because -new_prefix is missing.
const list_rule CREATE_MMAP_IF_SORT_RULE = {CREATE_MMAP_IF_SORT_REQUIRED, NOTHING,
                                            IF_MISSING("-sort", "-create_mmap"),
                                            IF_NOT_ALLOWED("-sort", "-create_mmap")};
// Follows the same base rule when -sort is not given. In -create_mmap -prefix p -new_prefix n the
// base rule lets -new_prefix pass, and this rule turns it down because it has no use without
// -sort.
const list_rule CREATE_MMAP_UNLESS_SORT_RULE = {CREATE_MMAP_UNLESS_SORT_REQUIRED, NOTHING,
                                                UNLESS_MISSING("-sort", "-create_mmap"),
                                                UNLESS_NOT_ALLOWED("-sort", "-create_mmap")};
const list_rule CHECK_RULE = {CHECK_REQUIRED, CHECK_ALLOWED,
                              BASE_MISSING("-check"),
                              BASE_NOT_ALLOWED("-check")};
const list_rule CHECK_IF_LIST_RULE = {CHECK_IF_LIST_REQUIRED, CHECK_IF_LIST_ALLOWED,
                                      IF_MISSING("-list", "-check"),
                                      IF_NOT_ALLOWED("-list", "-check")};
// Applied by -check when -list is absent. Unlike a choice rule, it is reached through the
// otherwise_rule field.
const list_rule CHECK_UNLESS_LIST_RULE = {CHECK_UNLESS_LIST_REQUIRED, CHECK_UNLESS_LIST_ALLOWED,
                                          UNLESS_MISSING("-list", "-check"),
                                          UNLESS_NOT_ALLOWED("-list", "-check")};
// Only the first of up to two rules for -build. One of the four source rules below follows, so a
// refusal can carry either the general wording or the wording that names the source.
const list_rule BUILD_RULE = {BUILD_REQUIRED, BUILD_ALLOWED,
                              BASE_MISSING("-build"),
                              BASE_NOT_ALLOWED("-build")};
const list_rule BUILD_IF_FLATSITE_RULE = {BUILD_IF_FLATSITE_REQUIRED, BUILD_IF_FLATSITE_ALLOWED,
                                          IF_MISSING("-flatsite", "-build"),
                                          IF_NOT_ALLOWED("-flatsite", "-build")};
const list_rule BUILD_IF_LIST_RULE = {BUILD_IF_LIST_REQUIRED, BUILD_IF_LIST_ALLOWED,
                                      IF_MISSING("-list", "-build"),
                                      IF_NOT_ALLOWED("-list", "-build")};
const list_rule BUILD_IF_PORT_RULE = {BUILD_IF_PORT_REQUIRED, BUILD_IF_PORT_ALLOWED,
                                      IF_MISSING("-port", "-build"),
                                      IF_NOT_ALLOWED("-port", "-build")};
const list_rule BUILD_IF_BUILDER_RULE = {BUILD_IF_BUILDER_REQUIRED, BUILD_IF_BUILDER_ALLOWED,
                                         IF_MISSING("-builder", "-build"),
                                         IF_NOT_ALLOWED("-builder", "-build")};
// The text for a stranger is written out because -query words it differently from the other base
// rules. It still needs its one %s, as it is used in the same way.
const list_rule QUERY_RULE = {QUERY_REQUIRED, QUERY_ALLOWED,
                              BASE_MISSING("-query"),
                              "Error:  You must not specify the option \"%s\" for the run mode \"-query\".\n"};
const list_rule QUERY_IF_PREFIX_RULE = {QUERY_IF_PREFIX_REQUIRED, QUERY_IF_PREFIX_ALLOWED,
                                        IF_MISSING("-prefix", "-query"),
                                        IF_NOT_ALLOWED("-prefix", "-query")};
const list_rule QUERY_IF_MAIN_AUX_PREFIX_RULE = {QUERY_IF_MAIN_AUX_PREFIX_REQUIRED, QUERY_IF_MAIN_AUX_PREFIX_ALLOWED,
                                                 IF_MISSING("-main_aux_prefix", "-query"),
                                                 IF_NOT_ALLOWED("-main_aux_prefix", "-query")};
const list_rule QUERY_IF_MULTI_PREFIX_RULE = {QUERY_IF_MULTI_PREFIX_REQUIRED, QUERY_IF_MULTI_PREFIX_ALLOWED,
                                              IF_MISSING("-multi_prefix", "-query"),
                                              IF_NOT_ALLOWED("-multi_prefix", "-query")};
const list_rule QUERY_IF_VSVR_RULE = {QUERY_IF_VSVR_REQUIRED, QUERY_IF_VSVR_ALLOWED,
                                      IF_MISSING("-vsvr", "-query"),
                                      IF_NOT_ALLOWED("-vsvr", "-query")};
const list_rule QUERY_IF_DYNAMIC_VSVR_RULE = {QUERY_IF_DYNAMIC_VSVR_REQUIRED, QUERY_IF_DYNAMIC_VSVR_ALLOWED,
                                              IF_MISSING("-dynamic_vsvr", "-query"),
                                              IF_NOT_ALLOWED("-dynamic_vsvr", "-query")};
// From here on the -query rules are not picked by a choice table but called by query_server_rules,
// which runs after the rule of the index source.
const list_rule QUERY_IF_PORT_RULE = {QUERY_IF_PORT_REQUIRED, QUERY_IF_PORT_ALLOWED,
                                      IF_MISSING("-port", "-query"),
                                      IF_NOT_ALLOWED("-port", "-query")};
const list_rule QUERY_IF_LOG_LEVEL_RULE = {QUERY_IF_LOG_LEVEL_REQUIRED, QUERY_IF_LOG_LEVEL_ALLOWED,
                                           IF_MISSING("-log_level", "-query"),
                                           IF_NOT_ALLOWED("-log_level", "-query")};
const list_rule QUERY_UNLESS_LOG_LEVEL_RULE = {QUERY_UNLESS_LOG_LEVEL_REQUIRED, QUERY_UNLESS_LOG_LEVEL_ALLOWED,
                                               UNLESS_MISSING("-log_level", "-query"),
                                               UNLESS_NOT_ALLOWED("-log_level", "-query")};
const list_rule QUERY_UNLESS_PORT_RULE = {QUERY_UNLESS_PORT_REQUIRED, QUERY_UNLESS_PORT_ALLOWED,
                                          UNLESS_MISSING("-port", "-query"),
                                          UNLESS_NOT_ALLOWED("-port", "-query")};

#undef BASE_MISSING
#undef BASE_NOT_ALLOWED
#undef IF_MISSING
#undef IF_NOT_ALLOWED
#undef UNLESS_MISSING
#undef UNLESS_NOT_ALLOWED

// One option that selects a further rule; rule null: nothing more to check.
struct choice {
  // A null option marks the end of a choice table. A null rule does not, since an entry may have
  // an option and no rule.
  const char* option;
  const list_rule* rule;
};

// One row of the run-mode table. The fields are used from left to right: the name selects the row,
// the base rule is checked, a choice or one of the two otherwise fields follows, and the further
// step comes last. The first refusal ends the sequence.
struct run_mode {
  // The option that selects the mode. It is compared with the recorded option names, so it must be
  // spelled as the scan records it.
  const char* name;
  const list_rule* base;  // null: the mode has no rules
  const choice* choices;  // null-ended; the first given decides
  const list_rule* otherwise_rule;   // when no choice is given, this rule
  const char* otherwise_message;     // or this refusal
  int32_t (*further)(const d_strings* given);  // steps after the choice
};

// A single choice with an otherwise rule in the mode table makes a plain either-or: with -sort one
// rule, without it the other.
const choice CREATE_MMAP_CHOICES[] = {{"-sort", &CREATE_MMAP_IF_SORT_RULE}, {nullptr, nullptr}};
const choice CHECK_CHOICES[] = {{"-list", &CHECK_IF_LIST_RULE}, {nullptr, nullptr}};
// The null rules mean that finding either option is enough. The entries exist so that the search
// succeeds and the otherwise message is not reported. A line with both -list and -bool passes as
// well.
const choice BUILD_PATCH_CHOICES[] = {{"-list", nullptr}, {"-bool", nullptr}, {nullptr, nullptr}};
// The document source.
const choice BUILD_CHOICES[] = {{"-flatsite", &BUILD_IF_FLATSITE_RULE},
                                {"-list", &BUILD_IF_LIST_RULE},
                                {"-port", &BUILD_IF_PORT_RULE},
                                {"-builder", &BUILD_IF_BUILDER_RULE},
                                {nullptr, nullptr}};
// The index source.
const choice QUERY_CHOICES[] = {{"-prefix", &QUERY_IF_PREFIX_RULE},
                                {"-main_aux_prefix", &QUERY_IF_MAIN_AUX_PREFIX_RULE},
                                {"-multi_prefix", &QUERY_IF_MULTI_PREFIX_RULE},
                                {"-vsvr", &QUERY_IF_VSVR_RULE},
                                {"-dynamic_vsvr", &QUERY_IF_DYNAMIC_VSVR_RULE},
                                {nullptr, nullptr}};

// Tells whether an option occurs at least once. Index 0 is a valid position, so the result has to
// be compared with QB_ABSENT and cannot be used as a truth value directly.
bool given_option(const d_strings* given, const char* name) { return get_option_qix(given, name) != QB_ABSENT; }

// Applies one rule to the whole line and passes on the result, 1 when it holds and 0 after a
// report. A caller that gets 0 has to return at once, or the same line could be reported twice.
int32_t check_rule(const d_strings* given, const list_rule& r) {
  return check_option_lists_qix(given, r.required, r.allowed, r.missing, r.not_allowed);
}

// -query after its index source: the alphabet, then the server and its log.
int32_t query_server_rules(const d_strings* given) {
  // Tested before the split on -port, so the pair is refused for a server and for a local query
  // alike. The index-source rules have run by then. For -dynamic_vsvr, for example, -alph has
  // already been refused there.
  if (given_option(given, "-alph") && given_option(given, "-salph")) {
    REPORT_ERROR(ERR_ERROR, "%s", ALPH_AND_SALPH);
    return 0;
  }
  // Without -port there is no server and no log to check, so this rule is the last one and its
  // result is the answer.
  if (!given_option(given, "-port")) return check_rule(given, QUERY_UNLESS_PORT_RULE);
  // With -port, up to three steps follow. This one removes names that do not go with a server,
  // such as -builder_prefix, before the log options are considered.
  if (!check_rule(given, QUERY_IF_PORT_RULE)) return 0;
  // Log options without -log_level end here. In -query -prefix p -port 7000 -log_prefix q the rule
  // above accepts -log_prefix, and this one refuses it.
  if (!given_option(given, "-log_level")) return check_rule(given, QUERY_UNLESS_LOG_LEVEL_RULE);
  // The rule below also requires -log_prefix and would catch its absence, but with a general text.
  // Testing it here gives the message that names the two options as a pair.
  if (!given_option(given, "-log_prefix")) {
    REPORT_ERROR(ERR_ERROR, "%s", LOG_LEVEL_ALONE);
    return 0;
  }
  return check_rule(given, QUERY_IF_LOG_LEVEL_RULE);
}

// In the order in which the first given mode decides.
const run_mode RUN_MODES[] = {
    {"-create_parse_repository", &CREATE_PARSE_REPOSITORY_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-build", &BUILD_RULE, BUILD_CHOICES, nullptr, BUILD_NO_SOURCE, nullptr},
    {"-query", &QUERY_RULE, QUERY_CHOICES, nullptr, nullptr, query_server_rules},
    {"-check", &CHECK_RULE, CHECK_CHOICES, &CHECK_UNLESS_LIST_RULE, nullptr, nullptr},
    {"-union", &UNION_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-delete_doc", &DELETE_DOC_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-create_router", &CREATE_ROUTER_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-create_mmap", &CREATE_MMAP_RULE, CREATE_MMAP_CHOICES, &CREATE_MMAP_UNLESS_SORT_RULE, nullptr, nullptr},
    {"-create_alph_mmap", &CREATE_ALPH_MMAP_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-list_urls", &LIST_URLS_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-update_bool", &UPDATE_BOOL_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-global_update", &GLOBAL_UPDATE_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-build_patch", &BUILD_PATCH_RULE, BUILD_PATCH_CHOICES, nullptr, BUILD_PATCH_NO_SOURCE, nullptr},
    {"-apply_patch", &APPLY_PATCH_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-sort", &SORT_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-check_sorted", &CHECK_SORTED_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-check_inclusive", &CHECK_INCLUSIVE_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-virtual_builder_server", &VIRTUAL_BUILDER_SERVER_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-builder_server", &BUILDER_SERVER_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-build_wildcard_expander", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"-match_wildcard_expander", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"-union_wildcard_expander", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"-build_concept_types", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"-xu", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"-list_words_in_alph", &LIST_WORDS_IN_ALPH_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-callback_coll", &CALLBACK_COLL_RULE, nullptr, nullptr, nullptr, nullptr},
    {"-unindex", &UNINDEX_RULE, nullptr, nullptr, nullptr, nullptr},
};

// Takes the line through the rules of one mode and returns 1 or 0, with one report in the case of
// 0. The checks go from general to special, so a name that the mode never accepts is reported as
// such before any message about combinations.
int32_t apply_run_mode(const d_strings* given, const run_mode& m) {
  // Modes such as -xu and the wildcard expander ones have no rules, so any line that the scan
  // accepted is good enough for them.
  if (!m.base) return 1;
  if (!check_rule(given, *m.base)) return 0;
  if (m.choices) {
    // Walks to the first choice that is given. The order of the choice table decides, not the
    // order on the command line, and later choices that are given too are not looked at. They can
    // only be caught as strangers by the chosen rule.
    const choice* c = m.choices;
    while (c->option && !given_option(given, c->option)) c++;
    // A null option here means that the walk reached the end entry, so none of the choices was
    // given.
    if (c->option) {
      if (c->rule && !check_rule(given, *c->rule)) return 0;
    } else if (m.otherwise_rule) {
      // At most one of the two otherwise fields is set in the table. This branch is taken by
      // -check without -list and by -create_mmap without -sort.
      if (!check_rule(given, *m.otherwise_rule)) return 0;
    } else if (m.otherwise_message) {
      // Reached by -build without a source and by -build_patch without -list or -bool. A mode with
      // both fields null, like -query, falls through instead, so a query line may leave out its
      // index source.
      REPORT_ERROR(ERR_ERROR, "%s", m.otherwise_message);
      return 0;
    }
  }
  // Reached only if nothing was refused so far. The further step does its own reporting, so its
  // result can be handed on unchanged.
  return m.further ? m.further(given) : 1;
}

// A plain search up to the closing null pointer, by whole name and with case respected. The lists
// are short and are searched once per command line option, so they need no sorting and can keep
// the order that suits the messages.
bool in_list(const char* const* names, const char* name) {
  for (; *names; names++)
    if (strcmp(*names, name) == 0) return true;
  return false;
}

}  // namespace

// Gives the position of the first entry with exactly this name, so a repeated option is found at
// its earliest place. For the recorded names -prefix, -h, -prefix, looking up -prefix gives 0 and
// -h gives 1.
uint32_t get_option_qix(const d_strings* given, const char* name) {
  for (uint32_t i = 0; i < given->count; i++)
    if (strcmp(get_d_strings(nullptr, given, i), name) == 0) return i;
  // The value lies outside the positions a command line can produce, so callers tell absent from
  // found by comparing with it. An empty list ends here too.
  return QB_ABSENT;
}

// Holds the two tests behind each rule: all required names are given, and no given name is outside
// the two lists. It returns 1 silently, or 0 after exactly one report. Both formats are used as
// real format strings with one name as argument, so each must contain one %s and no other
// conversion.
int32_t check_option_lists_qix(const d_strings* given, const char* const* required, const char* const* allowed,
                               const char* missing_format, const char* not_allowed_format) {
  // Missing names come first. A line that lacks a required option and also has a stranger is told
  // about the missing one, and the stranger shows up on the next try.
  for (const char* const* r = required; *r; r++) {
    if (!given_option(given, *r)) {
      REPORT_ERROR(ERR_ERROR, missing_format, *r);
      return 0;
    }
  }
  // Goes through the given names in command-line order, so the leftmost stranger is named. In the
  // -sort line with -xu -debug -check_sorted at its end, all three are strangers and -xu is
  // reported.
  for (uint32_t i = 0; i < given->count; i++) {
    const char* name = get_d_strings(nullptr, given, i);
    // Required names count as allowed, so the allowed lists need not repeat them. The first loop
    // has proved them present, and here they only have to be recognized.
    if (!in_list(required, name) && !in_list(allowed, name)) {
      REPORT_ERROR(ERR_ERROR, not_allowed_format, name);
      return 0;
    }
  }
  return 1;
}

// The second stage of the check, run on the names recorded by the scan. It picks one run mode,
// applies its rules and returns 1 if the line may be carried out, or 0 after one report.
int32_t check_run_mode_rules_qix(const d_strings* given) {
  // Comes before everything else, so a request for help passes even without a run mode or with a
  // mode whose options are incomplete. The long form needs no test of its own, as the scan records
  // it as -h.
  if (given_option(given, "-h")) return 1;
  // The table order decides when several mode options are given, wherever they stand on the line.
  // With -query and -build together, -build wins, because its row comes first, and -query is then
  // refused as an option that -build does not know.
  for (const run_mode& m : RUN_MODES)
    if (given_option(given, m.name)) return apply_run_mode(given, m);
  // No row of the table matched. Other options alone, such as -prefix p, do not make a mode, and
  // an empty command line ends here as well.
  REPORT_ERROR(ERR_ERROR, "%s", NO_RUN_MODE);
  return 0;
}
