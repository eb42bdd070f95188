// Internal: the request state of a network search, shared by the list code
// (which drops a pending one) and the network scrapers.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Closes the state's connection and puts it back into its scraper's free pool.
void drop_request_state_search_scraper(void* state);
