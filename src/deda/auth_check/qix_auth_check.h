// The query engine's per-request access check: which documents the requesting
// user may see, as the request's authorization pass decided.
#pragma once
#include <stdint.h>

struct qix_request;

// 1 when the request carries no per-document access data, or when its access
// byte for doc is 1; otherwise 0.
int32_t check_doc_access_request_qix(qix_request* request, uint32_t doc);
