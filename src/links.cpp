/*
 * Decides which addresses may leave the application and which the window may show. Both decisions
 * start from the same parse, and open_external passes on the address rebuilt from it.
 */
#include "links.h"

#include <glib.h>

#include <memory>

#include "app_context.h"

namespace norvane {

namespace {

// unique_ptr skips the deleter for null, which g_uri_unref does not accept.
struct UriDeleter {
  void operator()(GUri* u) const { g_uri_unref(u); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

// Null when parsing fails, which includes addresses without a scheme such as "notes/a.md".
UriPtr parse_absolute(const std::string& address) {
  GError* error = nullptr;
  GUri* uri = g_uri_parse(address.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), &error);
  if (error) g_error_free(error);
  return UriPtr(uri);
}

}  // namespace

std::variant<std::string, std::string> check_external_link(const std::string& address) {
  // Both alternatives are strings, so only the index tells them apart: 0 is the address, 1 the
  // error. Hence emplace with an index.
  std::variant<std::string, std::string> out;
  UriPtr uri = parse_absolute(address);
  if (!uri) {
    out.emplace<1>("Not a valid link");
    return out;
  }
  std::string scheme = g_uri_get_scheme(uri.get());
  if (scheme != "https" && scheme != "mailto") {
    out.emplace<1>("Links that start with " + scheme + ": are not opened");
    return out;
  }
  char* text = g_uri_to_string(uri.get());
  out.emplace<0>(text);
  g_free(text);
  return out;
}

std::string external_link_error(const std::string& address) {
  auto checked = check_external_link(address);
  return checked.index() == 1 ? std::get<1>(checked) : std::string();
}

bool allow_navigation(const std::string& address) {
  UriPtr uri = parse_absolute(address);
  if (!uri) return false;
  // Null for addresses without a host part, such as "mailto:" ones.
  const char* host = g_uri_get_host(uri.get());
  return g_uri_get_scheme(uri.get()) == AppContext::kAssetScheme && host && std::string_view(host) == "localhost";
}

std::string open_external(const std::string& address, const UriOpener& open) {
  auto checked = check_external_link(address);
  if (checked.index() == 1) return std::get<1>(checked);
  return open(std::get<0>(checked));
}

void open_link_externally(const std::string& address, const UriOpener& open) { (void)open_external(address, open); }

}  // namespace norvane
