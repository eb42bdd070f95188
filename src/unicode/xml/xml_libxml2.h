// The libxml2-based XML reader and the process-wide libxml2 set-up.
//
// libxml2 parses the whole document (well-formedness checked, references
// decoded); its tree is then copied into an xml_tree under a tag filter, texts
// trimmed of surrounding white space, the XML declaration not copied.
//
// libxml2 is set up once for the process (the engine's allocator installed,
// then the parser initialised) by init_xml_library or by the first read,
// whichever comes first; every engine user of libxml2 calls
// init_xml_library before its first libxml2 call. Reads never release
// libxml2's global state: other threads may be using libxml2 at the same
// time. cleanup_xml_library releases it (waiting for the engine's reads in
// progress); the next use sets it up again.
#pragma once
#include <stdint.h>

#include "unicode/xml/xml_tree.h"

struct _xmlDoc;
struct _xmlNode;

// Sets up libxml2 for the process once: installs the engine's allocator as
// libxml2's and initialises its parser. Later calls do nothing until
// cleanup_xml_library; thread-safe. Call it before any direct libxml2 use
// (the engine's XML reads call it themselves). Takes no argument, returns
// nothing, never fails.
void init_xml_library(void);
// Releases the global state of the XML parser library (libxml2) when it was set up; the next
// XML read, or init_xml_library, sets it up again. Call it only when no thread is reading XML.
// Takes no argument, returns nothing, never fails.
void cleanup_xml_library(void);
// Takes the shared read lock with libxml2 set up; hold it from a read to the
// release of its document, then give it back.
void take_read_lock_xml_library(void);
void give_read_lock_xml_library(void);

// libxml2's document of the n bytes at bytes (url names it in libxml2's
// reports, may be null) read with libxml2's options; null when libxml2 refuses
// them or an allocation fails, with nothing of the read left allocated. Every
// engine read of a document in memory goes through here.
_xmlDoc* read_memory_xml2(const char* bytes, int32_t n, const char* url, int32_t options);
// Clears t and reads text through libxml2 under filter f; loaded := 1.
// 1 when libxml2 accepted the text, 0 otherwise (t stays empty), also when the read
// lost an allocation.
int32_t parse_str_xml2_xml_tree(xml_tree* t, const char* text, xml_tag_filter* f);
// Converts node (not the root) below parent (null: the root) with the covered flag.
void convert_node_xml_tree(xml_tree* t, _xmlNode* node, xml_element* parent, xml_tag_filter* f,
                           int32_t covered, uint32_t depth);

// Called at each end tag with the element's name and all character data (CDATA
// sections included) reported since the last start or end tag, joined.
typedef void (*xml2_end_element_fn)(void* user, const char* name, const char* text, uint64_t length);
// Reads the file at path with libxml2's SAX parser, without network access,
// entity substitution or DTD loading, calling end at every end tag. 1 when the
// file was read and parsed, 0 when it cannot be read or is not well-formed
// (end has then been called for the elements closed before the fault).
int32_t sax_read_file_xml2(const char* path, xml2_end_element_fn end, void* user);
