/*
 * Checks which addresses may leave the application and which may be loaded inside it. An outgoing
 * address passes a scheme check before it is handed to an opener callback, and an empty string
 * means that it was accepted or opened. Navigation inside the window is a separate yes-or-no check
 * on scheme and host.
 */
#include <gtest/gtest.h>

#include <vector>

#include "links.h"

using namespace norvane;

TEST(Links, ExternalLinkCheck) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.com/a?b=c#d", ""},
      {"HTTPS://Example.com/", ""},
      {"https://example.com/100%zz", ""},  // a stray percent, as browsers take it
      {"mailto:someone@example.com?subject=Hi", ""},
      {"http://example.com/", "Links that start with http: are not opened"},
      {"HTTP://example.com/", "Links that start with http: are not opened"},
      {"ftp://example.com/f", "Links that start with ftp: are not opened"},
      {"file:///etc/passwd", "Links that start with file: are not opened"},
      {"javascript:alert(1)", "Links that start with javascript: are not opened"},
      {"tel:+123", "Links that start with tel: are not opened"},
      {"norvane://localhost/index.html", "Links that start with norvane: are not opened"},
      {"example.com", "Not a valid link"},
      {"/w/abc", "Not a valid link"},
      {"", "Not a valid link"},
      {"://nothing", "Not a valid link"},
  };
  for (const auto& [address, error] : cases) EXPECT_EQ(external_link_error(address), error) << address;
  // Index 0 holds the accepted address; std::get throws if the link was refused. The scheme is
  // lowered while the host keeps its capitals.
  EXPECT_EQ(std::get<0>(check_external_link("HTTPS://Example.com/x")), "https://Example.com/x");
}

TEST(Links, OpenExternalReachesTheOpenerOnlyForAllowedAddresses) {
  std::vector<std::string> opened;
  // The opener captures this string by reference, so changing it later changes what the next call
  // returns.
  std::string opener_error;
  UriOpener opener = [&](const std::string& uri) {
    opened.push_back(uri);
    return opener_error;
  };
  // The refusal comes before the opener is called, so nothing is recorded.
  EXPECT_EQ(open_external("http://example.com", opener), "Links that start with http: are not opened");
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(open_external("mailto:a@b.c", opener), "");
  opener_error = "No application is registered";
  EXPECT_EQ(open_external("https://example.com", opener), "No application is registered");
  open_link_externally("https://example.org", opener);  // failures ignored
  open_link_externally("data:text/html,hi", opener);
  // The address whose opener failed is recorded too, since it did reach the opener. The data:
  // address is absent because it was refused first.
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:a@b.c", "https://example.com", "https://example.org"}));
}

// Scheme and host must both match: norvane with another host fails, and so does localhost with
// another scheme. A missing path is accepted.
TEST(Links, NavigationStaysOnTheApplicationsOwnOrigin) {
  const std::pair<const char*, bool> cases[] = {
      {"norvane://localhost/index.html", true},
      {"norvane://localhost/w/abc/p/def?x=1#y", true},
      {"norvane://localhost", true},
      {"norvane://elsewhere/index.html", false},
      {"http://norvane.localhost/", false},  // nothing is served over http
      {"https://norvane.localhost/", false},
      {"http://localhost:5175/", false},
      {"https://example.com/", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
      {"file:///tmp/x.html", false},
      {"nvipc://localhost/token_get", false},
      {"not a url", false},
  };
  for (const auto& [uri, allowed] : cases) EXPECT_EQ(allow_navigation(uri), allowed) << uri;
}
