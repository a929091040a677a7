// External links and the navigation policy: the window shows only the
// application's own pages, and only "https" and "mailto" addresses are ever
// handed to the system's default handler.
#pragma once

#include <functional>
#include <string>
#include <variant>

namespace norvane {

// The parsed address (scheme lower-cased), or the error text for the user:
// "Not a valid link" or "Links that start with <scheme>: are not opened".
std::variant<std::string, std::string> check_external_link(const std::string& address);

// The error text of check_external_link, empty when the address may be opened.
std::string external_link_error(const std::string& address);

// Whether the main window may navigate to `uri`: only the application's own
// origin under the asset scheme. Plain-http loopback aliases are refused:
// nothing is served over http, so such a page would be foreign content.
bool allow_navigation(const std::string& uri);

// Opens `uri` with the system's default handler; the error text, empty on
// success.
using UriOpener = std::function<std::string(const std::string& uri)>;

// `open_external`: the check, then the opener. Returns the error text, empty
// on success.
std::string open_external(const std::string& address, const UriOpener& open);

// The same, with every failure ignored: for addresses the window refused.
void open_link_externally(const std::string& address, const UriOpener& open);

}  // namespace norvane
