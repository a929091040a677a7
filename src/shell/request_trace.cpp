/*
 * Writes timestamped marks to standard error and reports how a reply body is read, through a
 * subclass of GMemoryInputStream. traced_reply_stream creates and labels the stream; its
 * overridden read counts calls and bytes, then passes its findings to request_mark, which stays
 * silent when tracing is off.
 */
#include "shell/request_trace.h"

#include <gio/gio.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace norvane::shell {

bool request_trace_on() {
  // The environment is read once, at the first call, so setting the variable later changes
  // nothing.
  static const bool on = std::getenv("NORVANE_TRACE_REQUESTS") != nullptr;
  return on;
}

void request_mark(std::string_view what) {
  if (!request_trace_on()) return;
  std::fprintf(stderr, "request-trace %.3f %.*s\n", static_cast<double>(g_get_real_time()) / 1000.0,
               static_cast<int>(what.size()), what.data());
}

namespace {

struct TracedStream {
  // The parent instance must come first, because GObject casts the same pointer between both
  // types.
  GMemoryInputStream parent;
  std::string* label;
  guint reads;
  gsize largest;
  gsize taken;
};

struct TracedStreamClass {
  GMemoryInputStreamClass parent_class;
};

G_DEFINE_TYPE(TracedStream, traced_stream, G_TYPE_MEMORY_INPUT_STREAM)

gssize traced_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  auto* self = reinterpret_cast<TracedStream*>(stream);
  if (self->reads++ == 0) request_mark("first read " + *self->label);
  // Records the size asked for, which may exceed what the read delivers.
  if (count > self->largest) self->largest = count;
  gssize n = G_INPUT_STREAM_CLASS(traced_stream_parent_class)->read_fn(stream, buffer, count, cancellable, error);
  if (n > 0) self->taken += static_cast<gsize>(n);
  // Zero means end of stream; an error returns a negative count, which is neither added nor
  // marked.
  if (n == 0)
    request_mark("end read " + *self->label + " reads=" + std::to_string(self->reads) +
                 " largest=" + std::to_string(self->largest) + " bytes=" + std::to_string(self->taken));
  return n;
}

void traced_finalize(GObject* object) {
  delete reinterpret_cast<TracedStream*>(object)->label;
  G_OBJECT_CLASS(traced_stream_parent_class)->finalize(object);
}

void traced_stream_class_init(TracedStreamClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_fn = traced_read;
  G_OBJECT_CLASS(klass)->finalize = traced_finalize;
}

// GObject allocates the instance without running C++ constructors, so the string lives behind a
// pointer that finalize deletes.
void traced_stream_init(TracedStream* self) { self->label = new std::string(); }

}  // namespace

GInputStream* traced_reply_stream(GBytes* bytes, std::string_view label) {
  auto* self = static_cast<TracedStream*>(g_object_new(traced_stream_get_type(), nullptr));
  self->label->assign(label);
  g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(self), bytes);
  return G_INPUT_STREAM(self);
}

}  // namespace norvane::shell
