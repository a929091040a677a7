// A timeline of the start, for finding where its time goes. With
// NORVANE_TRACE_START set, the shell writes each of its marks to standard
// error as "start-trace <ms since the epoch> <what>", and, when the page asks
// for the window to be shown, one line "start-trace-page <json>" with the
// page's time origin, its navigation timing and its own marks (ms since that
// origin). Both sides are on the wall clock, so they line up.
#pragma once

#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace norvane::shell {

bool start_trace_on();
void start_mark(std::string_view what);

// The page's side: a script run at document start that keeps marks in
// window.__NV_TRACE__ (the document's start, DOMContentLoaded, the first
// content in #root).
std::string start_trace_page_script();

// Writes the page's timeline line (asynchronously, once the page answers).
void trace_page_timeline(WebKitWebView* view);

}  // namespace norvane::shell
