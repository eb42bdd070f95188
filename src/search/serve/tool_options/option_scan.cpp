// The index tool's option scan: every argument a known option or one of its
// values, each value of the form its option needs.
#include <stdint.h>
#include <string.h>

#include "search/serve/tool_options/tool_options.h"
#include "search/serve/tool_options/tool_options_internal.h"
#include "memory/mem/mem.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"

namespace {

// Options without a value.
const char* const FLAGS[] = {
    "-dynamic_vsvr", "-qis_allow_inexact_matches", "-check", "-debug", "-return_all_result_in_fsearch",
    "-check_sorted", "-check_inclusive", "-create_router", "-create_mmap", "-create_alph_mmap", "-list_urls",
    "-build", "-alph_merge", "-sort", "-h", "-query", "-qqx", "-xu", "-build_patch", "-apply_patch",
    "-global_update", "-union", "-delete_doc", "-update_bool", "-build_wildcard_expander",
    "-match_wildcard_expander", "-save_nb_doc_terms", "-create_parse_repository", "-chunk_only",
    "-builder_server", "-virtual_builder_server", "-bes", "-append_alph", "-list_words_in_alph",
    "-cleanup_index_dirs", "-callback_coll", "-unindex", "-schemaless",
};

// What an option's value must be.
enum class check : uint8_t {
  // Even a word that begins with "-" counts as the value here: "-builder -sort" takes "-sort" as
  // the builder, and "-sort" is then neither scanned nor recorded as an option of its own.
  ANY,           // only present
  // This form catches a forgotten value: in "-prefix -build" the next option stands where the
  // value should be, so the line is refused instead of "-build" being swallowed.
  NOT_DASH,      // not beginning with "-"
  // There is no separate test for a leading "-": a value such as "-5" is refused because its
  // number is below the limit, and 0 is refused as well.
  ABOVE_ZERO,    // its decimal value above 0
  ZERO_OR_MORE,  // its decimal value 0 or more
  // The one form that reads low and high. With the range 0 to 4 of "-ctx", "4" and "4x" pass,
  // while "5" and "x4" are refused.
  WHOLE,         // beginning with a whole number from low to high; what follows is ignored
  // The one form that consumes three arguments, the option and two values. value() tests both
  // words itself, because value_fits() sees a single word.
  TWO_NOT_DASH,  // two values, neither beginning with "-"
};

// One row describes one option completely, so a new option with an ordinary value needs only a row
// in VALUE_OPTIONS and no code. An option whose arguments depend on a count or a terminator can't
// be expressed this way and has its own function below.
struct value_option {
  // Compared as a whole, leading dash included, so "-mmap" and "-mmap2" are separate rows and an
  // abbreviated name matches nothing.
  const char* name;
  check form;
  // Both ends are allowed values. Rows of the other forms carry 0, 0, which is not a limit on them
  // because value_fits() passes the range on for WHOLE alone.
  int32_t low, high;    // WHOLE: the range
  // The user sees the same text for both faults, so it has to make sense when a value was given
  // but refused. It is printed as it stands, with its own line end.
  const char* message;  // when the value is missing or has the wrong form
};

// The search runs from the top and compares names exactly, so the alphabetical order is a help to
// the reader and not something the lookup relies on. If a name appeared twice, the first row would
// win. FLAGS is searched before this table, so a name added to both would be taken as a flag and
// its value scanned as the next option.
const value_option VALUE_OPTIONS[] = {
    {"-acc_size", check::WHOLE, INT32_MIN, INT32_MAX,
     "Error:  You must specify a value for the option \"-acc_size\", 1000 or 0, which saysthe "
     "size of accumulator in the index, 0 means maxium size.\n"},
    {"-admin-port", check::ABOVE_ZERO, 0, 0,
     "Error:  You must specify a value for the option \"-admin-port\", the TCP port number on "
     "which the HTTP administration interface of the query server will listen.\n"},
    {"-alph", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-alph\", the name of the alphabet file to "
     "use with the index.  If multiple index segments are being loaded, you should specify the "
     "alphabet which is a superset of all the others.\n"},
    {"-auth_proxy", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-auth_proxy\", the proxy used to access "
     "authentication server.\n"},
    {"-authenticator", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-authenticator\".\n"},
    {"-authenticator_mode", check::ZERO_OR_MORE, 0, 0,
     "Error:  You must specify a value for the option \"-authenticator_mode\", the mode for "
     "authenticator.\n"},
    {"-bes_bs_port", check::ABOVE_ZERO, 0, 0,
     "Error:  You must specify a value for the option \"-bes_bs_port\", the TCP port number on "
     "which the backend index building server will listen.\n"},
    {"-bes_host", check::ANY, 0, 0,
     "Error:  You must specify a value for the option \"-bes_host\", the TCP host number on which "
     "the backend index building server will listen.\n"},
    {"-bes_max_segments", check::ABOVE_ZERO, 0, 0,
     "Error:  You must specify a value for \"-bes_max_segments\", on the backend.\n"},
    {"-bes_prefix", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-bes_prefix\", the filename prefix of the "
     "backend index builder used for the requested operation.\n"},
    {"-bes_qs_port", check::ABOVE_ZERO, 0, 0,
     "Error:  You must specify a value for the option \"-bes_qs_port\", the TCP port number on "
     "which the backend index query server will listen.\n"},
    {"-bool", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-bool\", the name of the file which lists "
     "updates to boolean terms in the index.\n"},
    {"-build_concept_types", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-build_concept_types\", the name of the "
     "file is the concept type mapping file\n"},
    {"-builder", check::ANY, 0, 0,
     "Error:  You must specify a value for the option \"-builder\", the previous builder to be "
     "used in the building process.\n"},
    {"-builder_prefix", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-builder_prefix\", the filename prefix of "
     "the index builder used for the requested operation.\n"},
    {"-cache_interval", check::ABOVE_ZERO, 0, 0,
     "Error:  You must specify a value for \"-cache_interval\", on the backend.\n"},
    {"-ccd", check::WHOLE, 0, 1,
     "Error:  You must specify a value for the option \"-ccd\", 1 or 0, which says whether the "
     "index should be built with concordance information to provide support for hit "
     "highlighting.\n"},
    {"-character_normalizer", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-character_normalizer\", the name of the "
     "file which controls character-level normalizations for the text of standard fields, such as "
     "case folding and accent mark stripping.\n"},
    {"-chunk_size", check::ABOVE_ZERO, 0, 0,
     "Error:  You must specify a value for the option \"-chunk_size\", the size of the building "
     "chunk.\n"},
    {"-close_socket", check::WHOLE, 0, 1,
     "Error:  You must specify a value for the option \"-close_socket\" which says whether the "
     "query server should close its connection to the client after each query (1), or reuse it "
     "for subsequent queries (0).\n"},
    {"-concept_types", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-concept_types\", the name of the file is "
     "the concept type mapping file\n"},
    {"-connect_timeout", check::ABOVE_ZERO, 0, 0,
     "Error:  You must specify a value for the option \"-connect_timeout\", the amount of time in "
     "milliseconds that the index building server will wait for an initial client connection.\n"},
    {"-ctx", check::WHOLE, 0, 4,
     "Error:  You must specify a value for the option \"-ctx\", 4, 3, 2, 1 or 0, which says "
     "whether the index should be built with context information to provide support for sentence "
     "and paragraph related query operators.\n"},
    {"-date_field", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-date_field\", the name of the field in "
     "the flatsite file which contains the date of each document (or if used in conjunction with "
     "the option \"-to_date_field\", the lower end of the date range associated with each "
     "document).\n"},
    {"-doc_end", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-doc_end\", the string which, on a line "
     "by itself in the flatsite file, indicates the end of a document.\n"},
    {"-doc_start", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-doc_start\", the string which, on a line "
     "by itself in the flatsite file, indicates the start of a document.\n"},
    {"-fields", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-fields\", the name of the file "
     "containing the field configuration or schema for the index.\n"},
    {"-flatsite", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-flatsite\", the name of the flatsite "
     "file from which to add documents to the index.\n"},
    {"-in", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-in\", the name of the input file for the "
     "requested operation.\n"},
    {"-int_sorter", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-int_sorter\", the field name for the "
     "sorter.\n"},
    {"-list", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-list\", the name of a file which lists "
     "filenames of documents to add to or remove from the index, depending upon the requested "
     "operation.\n"},
    {"-listen_address", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-listen_address\", the network address on "
     "which the request server will listen.\n"},
    {"-load_ccd", check::WHOLE, 0, 1,
     "Error:  You must specify a value for the option \"-load_ccd\" which says whether "
     "concordance data in the index should be loaded all at once (1) or read as needed (0).\n"},
    {"-log_file", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-log_file\", the filename of log used for "
     "the requested operation.\n"},
    {"-log_flags", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-log_flags\", the filename prefix of the "
     "query log.\n"},
    {"-log_level", check::WHOLE, 0, 3,
     "Error:  You must specify a value for the option \"-log_level\", the amount of logging to "
     "use with the query server.  Supported values are 0 (no logging), 1 (queries), 2 (queries "
     "and results), and 3 (queries and number of results).\n"},
    {"-log_max_entries", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-log_max_entries\", the filename prefix "
     "of the query log.\n"},
    {"-log_max_files", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-log_max_files\", the filename prefix of "
     "the query log.\n"},
    {"-log_prefix", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-log_prefix\", the filename prefix of the "
     "query log.\n"},
    {"-log_resume", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-log_resume\", the filename prefix of the "
     "query log.\n"},
    {"-main_aux_prefix", check::TWO_NOT_DASH, 0, 0,
     "Error:  You must specify two values for the option \"-main_aux_prefix\", the filename "
     "prefixes of the main and auxiliary index segments, respectively.\n"},
    {"-main_builder_prefix", check::TWO_NOT_DASH, 0, 0,
     "Error:  You must specify two values for the option \"-main_builder_prefix\", the filename "
     "prefixes of the main and auxiliary builder segments, respectively.\n"},
    {"-max_index_size_byte_count", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for \"-max_index_size_byte_count\" \n"},
    {"-max_index_size_doc_count", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for \"-max_index_size_doc_count\" \n"},
    {"-max_info", check::WHOLE, 0, INT32_MAX,
     "Error:  You must specify a value for the option \"-max_info\", the maximum size of the info "
     "(arbitrary associated text) that is stored in the index for each document.  If you specify "
     "a value of 0, the size is unlimited.  The default size is 200 bytes.\n"},
    {"-max_qa_answer", check::ABOVE_ZERO, 0, 0,
     "Error:  You must specify a value for the option \"-max_qa_answer\", the maximum number of "
     "results from the question answering service.\n"},
    {"-max_vdocs_in_builder", check::ZERO_OR_MORE, 0, 0,
     "Error:  You must specify a value for the option \"-max_vdocs_in_builder\", the max number "
     "of vdocs can be stored in the builder.\n"},
    {"-max_wildcard_expansions", check::ABOVE_ZERO, 0, 0,
     "Error:  You must specify a value for the option \"-max_wildcard_expansions\", the maximum "
     "number of or'ed-together terms into which a wildcarded query term will be expanded.\n"},
    {"-mmap", check::WHOLE, 0, 2,
     "Error:  You must specify a value for the option \"-mmap\", the level of memory mapping "
     "which will be used when loading the index.  Supported levels are 0 (no memory mapping), 1 "
     "(most data but not the table of occurences), and 2 (include the table of occurences).\n"},
    {"-mmap2", check::WHOLE, 0, 2,
     "Error:  You must specify a value for the option \"-mmap2\", the level of memory mapping "
     "which will be used when loading the index.  Supported levels are 0 (no memory mapping), 1 "
     "(most data but not the table of occurences), and 2 (include the table of occurences).\n"},
    {"-new_prefix", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-new_prefix\", the filename prefix of the "
     "output index which is the result of the requested operation.\n"},
    {"-out", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-out\", the name of the output file for "
     "the requested operation.\n"},
    {"-parse_repository", check::ANY, 0, 0,
     "Error:  You must specify a value for the option \"-parse_repository\".\n"},
    {"-phrase_recognizer", check::TWO_NOT_DASH, 0, 0,
     "Error:  You must specify two values for the option \"-phrase_recognizer\", the language "
     "name and the name of the phrase recognition object file, respectively.\n"},
    {"-port", check::ABOVE_ZERO, 0, 0,
     "Error:  You must specify a value for the option \"-port\", the TCP port number on which the "
     "index building or query server will listen.\n"},
    {"-prefix", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-prefix\", the filename prefix of the "
     "index.\n"},
    {"-prefix2", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-prefix2\", the filename prefix of the "
     "second index used for the requested operation.\n"},
    {"-preserve_flatsite_tags", check::ZERO_OR_MORE, 0, 0,
     "Error:  You must specify a value for the option \"-preserve_flatsite_tags\", whether keep "
     "the flatsite tag or not.\n"},
    {"-qbs_port", check::ANY, 0, 0,
     "Error:  You must specify a value for the option \"-qbs_port\", the port qix builder server "
     "will listen to.\n"},
    {"-qis_router", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-qis_router\", the filename of the router "
     "used for the question answering service.\n"},
    {"-qqd", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-qqd\", the filename of the qqd used for "
     "the question answering service.\n"},
    {"-query_mapping", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-query_mapping\", the name of the file "
     "which maps query strings to text alerts.\n"},
    {"-reconnect_timeout", check::ABOVE_ZERO, 0, 0,
     "Error:  You must specify a value for the option \"-reconnect_timeout\", the amount of time "
     "in milliseconds that the index building server will wait for subsequent client connections "
     "after the initial one.\n"},
    {"-router", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-router\", the filename of the query "
     "router.\n"},
    {"-salph", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-salph\", the name of the memory mapped "
     "alphabet file to use with the index.  If multiple index segments are being loaded, you "
     "should specify the alphabet which is a superset of all the others.\n"},
    {"-salph2", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-salph2\", the name of the memory mapped "
     "alphabet file to use with the index.  If multiple index segments are being loaded, you "
     "should specify the alphabet which is a superset of all the others.\n"},
    {"-segment_policy", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for \"-segment_policy\" \n"},
    {"-sent_tkzo", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-sent_tkzo\", the filename of the "
     "sentence tokenizer to use with the index.\n"},
    {"-server_policy", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for \"-server_policy\" \n"},
    {"-skt_queue_size", check::ZERO_OR_MORE, 0, 0,
     "Error:  You must specify a value for the option \"-skt_queue_size\", the size of socket "
     "queue.\n"},
    {"-speller_config", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-speller_config\", the name of the query "
     "spell checker's configuration file.\n"},
    {"-thread", check::ZERO_OR_MORE, 0, 0,
     "Error:  You must specify a value for the option \"-thread\", the number of query handler "
     "threads.\n"},
    {"-timeout", check::ABOVE_ZERO, 0, 0,
     "Error:  You must specify a value for the option \"-timeout\", the number of milliseconds "
     "which the query server should wait before giving up on various TCP operations.\n"},
    {"-tkzo", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-tkzo\", the filename of the tokenizer to "
     "use with the index.  A copy of the tokenizer will be stored with the index to ensure that "
     "queries are tokenized in the same manner as source documents.\n"},
    {"-to_date_field", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-to_date_field\", the name of the field "
     "in the flatsite file which contains the upper end of the date range associated with each "
     "document.\n"},
    {"-type_end", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-type_end\", the string which indicates "
     "the end of a line in the flatsite file containing a document's filetype (\"txt\", \"sgml\", "
     "\"xml\", or \"html\").\n"},
    {"-type_start", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-type_start\", the string which indicates "
     "the start of a line in the flatsite file containing a document's filetype (\"txt\", "
     "\"sgml\", \"xml\", or \"html\").\n"},
    {"-union_wildcard_expander", check::TWO_NOT_DASH, 0, 0,
     "Error:  You must specify two values for the option \"-union_wildcard_expander\", the "
     "respective names of the two wildcard expander object files to be merged.\n"},
    {"-url_end", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-url_end\", the string which indicates "
     "the end of a line in the flatsite file containing a document's unique identifier.\n"},
    {"-url_start", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-url_start\", the string which indicates "
     "the start of a line in the flatsite file containing a document's unique identifier.\n"},
    {"-use_ccd", check::WHOLE, 0, 1,
     "Error:  You must specify a value for the option \"-use_ccd\", 1 or 0, which says whether to "
     "compute the concordance (hit highlighting) for query results.  The index must have been "
     "built with concordance support for this to have any effect.\n"},
    {"-vid_prefix", check::NOT_DASH, 0, 0,
     "Error:  You must specify a value for the option \"-vid_prefix\", the vid filename prefix of "
     "the index.\n"},
    {"-vsvr_conf", check::ANY, 0, 0,
     "Error:  You must specify a value for the option \"-vsvr_conf\", the configuration file for "
     "virtual query server.\n"},
    {"-vyx_params", check::NOT_DASH, 0, 0,
     "Error: You must specify a value for the option \"-vyx_params\"\n"},
    {"-wildcard_expansion_dist", check::ZERO_OR_MORE, 0, 0,
     "Error:  You must specify a value for the option \"-wildcard_expansion_dist\", the maximum "
     "number of tokens in a phrase which a wildcard will span.\n"},
    {"-x_coord_field", check::ANY, 0, 0,
     "Error:  You must specify a value for the option \"-x_coord_field\", the field for x coord.\n"},
    {"-y_coord_field", check::ANY, 0, 0,
     "Error:  You must specify a value for the option \"-y_coord_field\", the field for y coord.\n"},
    {"-z_coord_field", check::ANY, 0, 0,
     "Error:  You must specify a value for the option \"-z_coord_field\", the field for z coord.\n"},
};

// A refused name would be rejected as unrecognized anyway; a row here replaces that general report
// with a text that points to the right option or says that support has ended.
struct refused_option {
  const char* name;
  const char* message;
};

// Names that are refused whatever follows them.
const refused_option REFUSED_OPTIONS[] = {
    {"-date_start",
     "Error:  There is no option \"-date_start\".  The date field must always be in the form of an XML tag, "
     "and you only need to provide its name.  Use the \"-date_field\" option to do so.\n"},
    {"-from_date_field", "Error:  There is no option \"-from_date_field\".  You probably meant \"-date_field\".\n"},
    {"-protocol", "Error:  The option \"-protocol\" is no longer supported.\n"},
    {"-admin_port", "Error:  There is no option \"-admin_port\".  You probably meant \"-admin-port\".\n"},
};

// The comparison is case-sensitive, which is why "xml" and "XML" both appear; "Xml" or "HTML" is
// refused. "linetxt" is missing on purpose of the rule: it is accepted for -ext and refused for
// -default_type.
const char* const DOCUMENT_TYPES[] = {"txt", "text/plain", "sgml", "text/sgml", "xml", "text/xml", "XML", "html",
                                      "html/xml"};
// The -ext file types: the document types and "linetxt".
const char* const EXT_TYPES[] = {"txt", "text/plain", "sgml", "text/sgml", "xml",
                                 "text/xml", "XML", "html", "html/xml", "linetxt"};

// Reported only when -default_type is the last argument of the line.
const char DEFAULT_TYPE_MISSING[] =
    "Error:  You must specify a value for the option \"-default_type\", the filetype (\"txt\", \"sgml\", "
    "\"xml\", or \"html\") used for any document in the filesite file which does not specify its own "
    "filetype according to the \"-start_type\" and \"-end_type\" options.\n";
// Also what the user gets for "-default_type -build": there is a following word, and "-build" is
// simply not in the list of types.
const char DEFAULT_TYPE_UNKNOWN[] =
    "Error:  You have specified an unrecognized value for the option \"-default_type\".  Only \"txt\", "
    "\"sgml\", \"xml\", and \"html\" are recognized at this time.\n";
// One text for all the ways the separator can fail: no argument left, an empty one, one that
// begins with "-", or one longer than a single byte.
const char SEPARATOR_MESSAGE[] =
    "Error:  You must specify a value for the option \"-boolean_term_separator\", a single character used "
    "to separate multiple boolean terms in a single input field.\n";
// Used when the count itself is missing or below 1, before any prefix is looked at.
const char MULTI_PREFIX_COUNT[] =
    "Error:  You must specify a value for the option \"-multi_prefix\", the number of index segments which "
    "will be used for querying.\n";
// Used once the count is good but a prefix is missing or begins with "-", as in "-multi_prefix 3 a
// b -query".
const char MULTI_PREFIX_WORDS[] =
    "Error:  You must specify as many index filename prefixes as you said you would under the option "
    "\"-multi_prefix\".\n";
const char VSVR_COUNT[] =
    "Error:  You must specify a value for the option \"-vsvr\", the number of remote query servers which "
    "will be used as index segments for a virtual query server.\n";
// Covers a line that ends inside a pair, a host that begins with "-", and a port whose value is
// not above 0.
const char VSVR_PAIRS[] =
    "Error:  You must specify as many hostname and port pairs as you said you would under the option "
    "\"-vsvr\".\n";
const char EXT_FORM[] =
    "Error:  Extensions specified for the option \"-ext\" should be in the form \"txt\", not \".txt\".\n";
// Used both for an empty list and for an extension left without its type, as in "-ext txt txt htm
// -build".
const char EXT_PAIRS[] =
    "Error:  You must specify a list of filename extension and filetype pairs for the option \"-ext\".\n";
// The text names four types, but the test is against EXT_TYPES, which also holds the MIME-style
// spellings, "XML" and "linetxt".
const char EXT_TYPE[] =
    "Error:  You have specified an unrecognized filetype for the option \"-ext\".  Only \"txt\", \"sgml\", "
    "\"xml\", and \"html\" are recognized at this time.\n";
// The same for a document type the index reads only through the document
// filters: where to go instead.
const char EXT_DOCUMENT_TYPE[] =
    "Error:  You have specified an unrecognized filetype for the option \"-ext\".  Only \"txt\", \"sgml\", "
    "\"xml\", and \"html\" are recognized at this time.\n"
    "PDF, RTF and Word files are read by the directory-tree build (build_phrase_index_qix, entry slot 2748), "
    "which takes the text of every file of a directory through the document filters; see docs/document-filters.md.\n";
const char PLUGIN_FORM[] =
    "Error:  Extensions specified for the option \"-preprocessor_plugin\" should be in the form \"txt\", not "
    "\".txt\".\n";
// Three faults share this text: no extension before the semicolon, no semicolon up to the end of
// the line, and a word beginning with "-" ahead of it.
const char PLUGIN_EXTENSIONS[] =
    "Error:  When using the option \"-preprocessor_plugin\", you must specify a list of filename extensions "
    "terminated by a semicolon.\n";
const char PLUGIN_COMMAND[] =
    "Error:  When using the option \"-preprocessor_plugin\", you must specify a command line for the plugin "
    "program.\n";

// The array is taken by reference so that the compiler supplies its length; names can be added to
// a list without keeping a count or an end marker. A plain pointer would not compile here, which
// prevents a list of unknown length from being passed.
template <size_t N>
bool listed(const char* const (&names)[N], const char* arg) {
  for (const char* name : names)
    if (strcmp(name, arg) == 0) return true;
  return false;
}

// Reports text with code 0; returns -1, the position of a refused line.
int64_t fault(const char* text) {
  // The text goes through "%s" and not in the place of the format, so a percent sign in a message
  // would be printed and not read as a conversion.
  REPORT_ERROR(ERR_ERROR, "%s", text);
  // A good position is always above that of the option, which is at least 1, so a negative result
  // can't be mistaken for one. Returning it from here lets each scanning function report and leave
  // in a single statement.
  return -1;
}

// An empty argument has its terminating zero at arg[0], so it does not count as a dash word:
// "-prefix" followed by an empty string passes NOT_DASH. A file name that really begins with "-"
// has to be written with a path in front, such as "./-name".
bool dash(const char* arg) { return arg[0] == '-'; }

// True when text begins with a whole number (leading blanks and a sign
// allowed) from low to high.
bool whole_in(const char* text, int32_t low, int32_t high) {
  char* end;
  int32_t n = parse_long_string(text, &end, 10);
  // An unmoved end means that no number was found. Without that test a word such as "yes", if it
  // came back as 0, would be accepted wherever 0 is in range, for instance by "-ccd".
  return end != text && n >= low && n <= high;
}

// Judges a single word that the caller has already found to exist; v must not be null. It reports
// nothing itself, so value() stays the one place that chooses the message.
bool value_fits(const value_option& o, const char* v) {
  switch (o.form) {
    case check::ANY:
    // Listed so that the switch names every form. value() handles the two-word form before it
    // would call this function, so this answer does not decide anything for it.
    case check::TWO_NOT_DASH:
      return true;
    case check::NOT_DASH:
      return !dash(v);
    case check::ABOVE_ZERO:
      return parse_int_string(v) > 0;
    case check::ZERO_OR_MORE:
      return parse_int_string(v) >= 0;
    case check::WHOLE:
      // The sign is part of the number, so "-acc_size -5" is accepted, its range starting at
      // INT32_MIN, while "-max_info -5" falls below its low of 0.
      return whole_in(v, o.low, o.high);
  }
  // Reached only by a form outside the named ones; such a value is refused rather than let
  // through.
  return false;
}

// The scan walks the line with 64-bit positions so that no count can overflow them.
struct scanner {
  // Counts the program name at argv[0] too, so the last argument is at argc - 1. It is held wider
  // than the int32_t it comes from, which keeps sums such as j + words_per_item from overflowing.
  int64_t argc;
  // Borrowed from the caller and only read. Every argument from 1 to argc - 1 must be a real
  // string, since they go straight to strcmp.
  const char* const* argv;
};

// Arguments after the one at i.
int64_t after(const scanner& s, int64_t i) { return s.argc - 1 - i; }

// Each of the following takes the position of its option and returns the
// position after what it consumed, or -1 after reporting its fault.

int64_t value(const scanner& s, int64_t i, const value_option& o) {
  const int64_t values = o.form == check::TWO_NOT_DASH ? 2 : 1;
  // This must come before the words are read: it is what guarantees that i + 1, and i + 2 for a
  // pair, lie inside the line.
  if (after(s, i) < values) return fault(o.message);
  if (o.form == check::TWO_NOT_DASH) {
    // Either word may reveal the gap: in "-main_aux_prefix a -build" the first is good and the
    // second shows that only one prefix was given.
    if (dash(s.argv[i + 1]) || dash(s.argv[i + 2])) return fault(o.message);
  } else if (!value_fits(o, s.argv[i + 1])) {
    return fault(o.message);
  }
  // With the option at 3, a single value gives 5 and a pair gives 6, the place where the next
  // option is expected.
  return i + 1 + values;
}

int64_t default_type(const scanner& s, int64_t i) {
  if (after(s, i) < 1) return fault(DEFAULT_TYPE_MISSING);
  // No test for a leading "-" is needed, because no listed type begins with one.
  if (!listed(DOCUMENT_TYPES, s.argv[i + 1])) return fault(DEFAULT_TYPE_UNKNOWN);
  return i + 2;
}

int64_t term_separator(const scanner& s, int64_t i) {
  if (after(s, i) < 1) return fault(SEPARATOR_MESSAGE);
  const char* v = s.argv[i + 1];
  // The empty string is ruled out before v[1] is read, which would lie past its end. The test
  // counts bytes, so a character that takes two or more bytes in UTF-8 is refused, and so is "-"
  // itself.
  if (dash(v) || v[0] == 0 || v[1] != 0) return fault(SEPARATOR_MESSAGE);
  return i + 2;
}

// -multi_prefix N P1 .. PN (words_per_item 1) and -vsvr N H1 P1 .. HN PN (2).
int64_t counted(const scanner& s, int64_t i, int64_t words_per_item, const char* count_message,
                const char* words_message) {
  if (after(s, i) < 1) return fault(count_message);
  // Widened to 64 bits before it is used as the loop limit. Words after the count are not looked
  // at until the count is known to be at least 1.
  const int64_t n = parse_int_string(s.argv[i + 1]);
  if (n < 1) return fault(count_message);
  int64_t j = i + 2;
  // The count is never multiplied or used to reserve memory; the loop walks item by item and stops
  // at the first one that doesn't fit. A count of 2000000000 on a short line therefore ends in a
  // report after a few steps. For "-multi_prefix 2 a b" with the option at 1, j goes 3, 4, 5 and 5
  // is returned.
  for (int64_t item = 0; item < n; item++, j += words_per_item) {
    // The whole item must fit, not just its first word. In "-vsvr 1 host" with the option at 1,
    // argc is 4 and j is 3, so 3 + 2 is above 4 and the missing port is found before it is read.
    if (j + words_per_item > s.argc) return fault(words_message);
    if (dash(s.argv[j])) return fault(words_message);
    // The width is tested first because with one word per item j + 1 may already be the end of the
    // line. For a pair, the fit test above has made j + 1 a valid position.
    if (words_per_item == 2 && parse_int_string(s.argv[j + 1]) <= 0) return fault(words_message);
  }
  return j;
}

// -ext E1 T1 E2 T2 ..: pairs up to the next argument that begins with "-".
int64_t extensions(const scanner& s, int64_t i) {
  int64_t j = i + 1;
  // At least one pair is required, so the loop below is entered at least once and the returned
  // position is past the option and a full pair.
  if (j >= s.argc || dash(s.argv[j])) return fault(EXT_PAIRS);
  // j stands on an extension at each turn, since every turn consumes two words. In "-ext htm html
  // log txt -build" with the option at 1, it goes 2, 4, 6 and stops on "-build".
  for (; j < s.argc && !dash(s.argv[j]); j += 2) {
    // Tested before the type, so ".txt" gets the advice about the dot even when its type is
    // missing or unknown as well.
    if (s.argv[j][0] == '.') return fault(EXT_FORM);
    if (j + 1 >= s.argc || dash(s.argv[j + 1])) return fault(EXT_PAIRS);
    if (!listed(EXT_TYPES, s.argv[j + 1])) {
      const char* type = s.argv[j + 1];
      // Just these three exact words lead to the longer advice; "PDF" or "docx" gets the general
      // text.
      const bool document = strcmp(type, "pdf") == 0 || strcmp(type, "rtf") == 0 || strcmp(type, "doc") == 0;
      return fault(document ? EXT_DOCUMENT_TYPE : EXT_TYPE);
    }
  }
  // Either the end of the line or the argument beginning with "-" that closed the list. That
  // argument is not consumed, so the scan takes it up as the next option.
  return j;
}

// -preprocessor_plugin E1 .. Ek ; CMD.
int64_t plugin(const scanner& s, int64_t i) {
  int64_t j = i + 1;
  // The semicolon must be an argument of its own: "pdf;" is read as one more extension and the
  // search goes on. In a Unix shell it has to be quoted or escaped, or the shell ends the command
  // there.
  for (; j < s.argc && strcmp(s.argv[j], ";") != 0; j++) {
    if (dash(s.argv[j])) return fault(PLUGIN_EXTENSIONS);
    if (s.argv[j][0] == '.') return fault(PLUGIN_FORM);
  }
  // j equal to i + 1 means the semicolon came first and the list is empty. The end of the line is
  // tested in the same step, so below this point argv[j] is known to be the semicolon.
  if (j >= s.argc || j == i + 1) return fault(PLUGIN_EXTENSIONS);
  // The command line is one argument, so a command with parameters must be quoted as a whole;
  // otherwise its second word would be scanned as the next option.
  if (j + 1 >= s.argc || dash(s.argv[j + 1])) return fault(PLUGIN_COMMAND);
  // For "-preprocessor_plugin pdf rtf ; cmd" with the option at 1, the semicolon is at 4, the
  // command at 5, and 6 is returned.
  return j + 2;
}

// The pointer leads into the constant table, so it stays good for the whole run and nobody frees
// it. Null means that the name is not in this table, not that the argument is wrong; scan_one()
// goes on to the other kinds.
const value_option* value_option_named(const char* arg) {
  for (const value_option& o : VALUE_OPTIONS)
    if (strcmp(o.name, arg) == 0) return &o;
  return nullptr;
}

const refused_option* refused_named(const char* arg) {
  for (const refused_option& r : REFUSED_OPTIONS)
    if (strcmp(r.name, arg) == 0) return &r;
  return nullptr;
}

// The option at i: the position after it and its values, or -1 after the report.
int64_t scan_one(const scanner& s, int64_t i) {
  // i must be the position of an argument, below argc. The kinds are tried in turn and the first
  // match decides; each returns at least i + 1, which is what makes the caller's loop come to an
  // end.
  const char* arg = s.argv[i];
  if (listed(FLAGS, arg) || strcmp(arg, "--help") == 0) return i + 1;
  if (const value_option* o = value_option_named(arg)) return value(s, i, *o);
  if (const refused_option* r = refused_named(arg)) return fault(r->message);
  if (strcmp(arg, "-default_type") == 0) return default_type(s, i);
  if (strcmp(arg, "-boolean_term_separator") == 0) return term_separator(s, i);
  if (strcmp(arg, "-multi_prefix") == 0) return counted(s, i, 1, MULTI_PREFIX_COUNT, MULTI_PREFIX_WORDS);
  if (strcmp(arg, "-vsvr") == 0) return counted(s, i, 2, VSVR_COUNT, VSVR_PAIRS);
  if (strcmp(arg, "-ext") == 0) return extensions(s, i);
  if (strcmp(arg, "-preprocessor_plugin") == 0) return plugin(s, i);
  // A stray word ends here too, whether or not it begins with "-": in "-build foo" the flag takes
  // no value, so "foo" is scanned as an option and refused. It reports directly because fault()
  // takes a finished text and this one includes the argument.
  REPORT_ERROR(ERR_ERROR, "Error:  Unrecognized option \"%s\".\n", arg);
  return -1;
}

}  // namespace

// Returns 1 when the whole line is good and 0 at the first fault, which has been reported by then,
// so a user sees one fault at a time. The names of the options go to given in the order of the
// line, without their values and with repeats kept. After a 0, given still holds the names that
// came before the fault. A line with no arguments is good and adds nothing.
int32_t scan_options_qix(int32_t argc, const char* const* argv, d_strings* given) {
  const scanner s{argc, argv};
  for (int64_t i = 1; i < s.argc;) {
    const char* arg = argv[i];
    // Looked at only where an option is expected. Where a value is expected, "-op" is treated like
    // any other word: it is refused by NOT_DASH, taken by ANY, and it closes an -ext list.
    if (strcmp(arg, "-op") == 0) {
      i++;  // the engine's own option: accepted anywhere, never recorded
      continue;
    }
    const int64_t next = scan_one(s, i);
    if (next < 0) return 0;
    // Recorded only after its values have passed, so a refused option never gets into the list.
    // Both spellings of help become "-h", so whoever reads the list has one name to look for.
    append_d_strings(given, strcmp(arg, "--help") == 0 ? "-h" : arg);
    i = next;
  }
  return 1;
}

// The full check of a command line, in two stages: first the form of each option by itself, then
// the rules on the collected names. It returns 1 only if both stages accept. The list of names
// lives only for this call.
int32_t check_run_mode_qix(int32_t argc, const char* const* argv) {
  // Read before the list is made, so that a failure at any later point up to the comparison shows
  // as a changed count. Taken after the scan, it would have nothing to be compared with.
  const uint64_t failed = failed_allocations_mem();
  d_strings* given = new_d_strings(64);
  // No list exists yet, so there is nothing to free on this way out.
  if (!given) return 0;
  int32_t result = scan_options_qix(argc, argv, given);
  // A name lost to a failed allocation could hide an option the rules refuse.
  if (result && failed_allocations_mem() != failed) result = 0;
  // The rules are run only on a complete list; after a fault in the scan they would judge half a
  // line and could add a misleading second report.
  if (result) result = check_run_mode_rules_qix(given);
  // Every path that got a list passes through here, accepted or refused, which is why the steps
  // above set result instead of returning early.
  free_d_strings(given, 0);
  return result;
}
