// A timeline of custom-scheme requests, for finding where a round trip's
// time goes. With NORVANE_TRACE_REQUESTS set, each mark is written to
// standard error as "request-trace <ms since the epoch> <what>" (wall clock,
// to the microsecond, so it lines up with the page's own clock).
#pragma once

#include <string_view>

typedef struct _GBytes GBytes;
typedef struct _GInputStream GInputStream;

namespace norvane::shell {

bool request_trace_on();
void request_mark(std::string_view what);

// A stream over `bytes` for a scheme reply that marks how the engine reads
// it: when the first read comes, and at the end the number of reads, the
// largest read asked for and the bytes taken. Takes its own reference.
GInputStream* traced_reply_stream(GBytes* bytes, std::string_view label);

}  // namespace norvane::shell
