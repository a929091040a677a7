/*
 * Records start-up times from two sides: marks from the process go straight to standard error,
 * while an injected script collects marks in the page. trace_page_timeline later fetches the
 * page's list and prints it as JSON, and needs that script to have run for the list to hold
 * anything.
 */
#include "shell/start_trace.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace norvane::shell {

bool start_trace_on() {
  static const bool on = std::getenv("NORVANE_TRACE_START") != nullptr;
  return on;
}

void start_mark(std::string_view what) {
  if (!start_trace_on()) return;
  std::fprintf(stderr, "start-trace %.3f %.*s\n", static_cast<double>(g_get_real_time()) / 1000.0,
               static_cast<int>(what.size()), what.data());
}

std::string start_trace_page_script() {
  return "\n(function(){var m=window.__NV_TRACE__=[];"
         "var t=function(w){m.push([w,Math.round(performance.now()*10)/10]);};t('doc-start');"
         "document.addEventListener('DOMContentLoaded',function(){t('dcl');});"
         "new MutationObserver(function(r,o){var root=document.getElementById('root');"
         "if(root&&root.firstChild){t('root-child');o.disconnect();}}).observe(document,{childList:true,subtree:true});})();\n";
}

void trace_page_timeline(WebKitWebView* view) {
  static const char kDump[] =
      "JSON.stringify({origin: performance.timeOrigin, now: performance.now(), marks: window.__NV_TRACE__ || [],"
      " nav: performance.getEntriesByType('navigation').map(e => e.toJSON())})";
  webkit_web_view_evaluate_javascript(
      view, kDump, -1, nullptr, nullptr, nullptr,
      +[](GObject* src, GAsyncResult* res, gpointer) {
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
        // Evaluation finishes asynchronously; if it failed there is no value, and nothing is
        // printed.
        if (!v) return;
        char* text = jsc_value_to_string(v);
        std::fprintf(stderr, "start-trace-page %s\n", text);
        g_free(text);
        g_object_unref(v);
      },
      nullptr);
}

}  // namespace norvane::shell
