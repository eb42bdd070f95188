// Queues a link handed back to this crawler (its URL id, or the URL store's id
// for its text) at its site's next schedule slot. Served by the crawl run
// (src/crawler/run/crawl_run.cpp).
#pragma once
#include <stdint.h>

struct nvcrawler;
struct nvlink;

// 1 when the link was queued, 0 when its URL is not in the URL store.
int32_t requeue_url_nvcrawler(nvcrawler* crawler, nvlink* link);
