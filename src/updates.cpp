/*
 * Finds, checks and installs updates for two commands that share a Pending. update_check_command()
 * reads the manifest, compares the offered version with the signed one and stores the result;
 * update_install_command() takes it from there, downloads the package, verifies it, installs it
 * and restarts the program. A check therefore has to come before an install, and install_updater()
 * before both, since it registers the UpdateHost they read.
 */
#include "updates.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "lib.h"
#include "minisign.h"
#include "shell/app.h"
#include "smoke.h"
#include "update_feed.h"
#include "update_install.h"

namespace norvane {

namespace {

using update_feed::PackageKind;

// Unset and empty variables both come back as "", so callers need only test for empty.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Takes off the Base64 layer, then parses the key file's text inside it. A failure in either step
// gives nullopt, so callers can't tell the two apart.
std::optional<minisign::PublicKey> built_in_key(const std::string& pubkey) {
  auto text = minisign::decode_base64(pubkey);
  if (!text) return std::nullopt;
  return minisign::parse_public_key(std::string(text->begin(), text->end()));
}

std::optional<minisign::Signature> package_signature(const std::string& field) {
  auto text = minisign::decode_base64(field);
  if (!text) return std::nullopt;
  return minisign::parse_signature(std::string(text->begin(), text->end()));
}

// Whether this run could install an update: it runs as an AppImage and has a
// usable key to check the package with.
bool can_install(const UpdateHost& host) { return !env("APPIMAGE").empty() && built_in_key(host.pubkey); }

// Ends the process and starts `program` (the installed one) in its place.
void restart_shell(const std::string& program) {
  // `program` is captured by value because the posted function may run after the caller's string
  // is gone.
  shell::App::post_main([program] {
    auto* app = current_app();
    // Without an app there is nobody to ask for an orderly exit, so the process ends at once with
    // status 1.
    if (!app) std::_Exit(1);
    // An empty path, which running_executable() returns when it can't read its link, leaves the
    // app's restart program as it was.
    if (!program.empty()) app->set_restart_program(program);
    app->request_exit(shell::App::kRestartCode);
  });
}

// The versions are compared as text, not by number: a signature for "0.14.0" does not match an
// offered "0.14".
std::string version_mismatch(const std::optional<std::string>& signed_version, const std::string& offered) {
  if (!signed_version) return "The update's signature does not name its version, so it can't be trusted.";
  if (*signed_version != offered)
    return "The update's signature is for version " + *signed_version + ", not " + offered + ", so it can't be trusted.";
  return "";
}

}  // namespace

std::string version_binding_error(const Update& update, const std::string& pubkey) {
  auto key = built_in_key(pubkey);
  if (!key) return "";
  auto signature = package_signature(update.signature);
  if (!signature) return "The update's signature is not valid, so it can't be trusted.";
  // This comes before the trusted comment is read, because its text proves nothing until the key
  // vouches for it.
  if (!minisign::trusted_comment_valid(*signature, *key))
    return "The update's signature was not made with the key this version of Norvane trusts.";
  return version_mismatch(minisign::trusted_version(signature->trusted_comment), update.version);
}

// Returns a copy made under the lock, so an install can work for minutes without holding `mu` and
// a check made meanwhile can't change the update under it.
std::optional<Update> pending_update(Pending& pending) {
  std::lock_guard lock(pending.mu);
  return pending.update;
}

// Storing nullopt clears what an earlier check found.
void store_pending_update(Pending& pending, std::optional<Update> update) {
  std::lock_guard lock(pending.mu);
  pending.update = std::move(update);
}

void install_updater(shell::App& app) {
  auto host = std::make_shared<UpdateHost>();
  host->feed = std::string(AppContext::kUpdateEndpoint);
  host->pubkey = app.context().update_pubkey;
#ifdef NORVANE_AUTOMATION
  // End-to-end tests serve their own feed, signed with their own key.
  if (auto feed = env("NORVANE_TEST_UPDATE_FEED"); !feed.empty()) {
    host->feed = feed;
    host->allow_loopback_http = true;
  }
  // The key can be replaced without the feed, but only a replaced feed turns on loopback HTTP.
  if (auto key = env("NORVANE_TEST_UPDATE_PUBKEY"); !key.empty()) host->pubkey = key;
#endif
  host->restart = restart_shell;
  app.state().manage(host);
}

json update_info(const Update& update, bool can_install) {
  json j = json::object();
  j["version"] = update.version;
  j["notes"] = update.notes;
  j["canInstall"] = can_install;
  return j;
}

void update_check_command(CommandHost& host, CommandResponder respond) {
  // A smoke run gets the same null reply as an up-to-date program, without reading any state or
  // using the network.
  if (smoke::smoke_requested()) return respond(CommandReply::ok(nullptr));
  auto updater = NV_STATE(host.state(), UpdateHost);
  auto pending = NV_STATE(host.state(), Pending);
  if (!update_feed::address_allowed(updater->feed, updater->allow_loopback_http))
    return respond(CommandReply::fail("The update feed's address is not an HTTPS address"));

  auto fetched = update_feed::fetch_text(updater->feed, updater->allow_loopback_http);
  if (!fetched.error.empty()) return respond(CommandReply::fail(fetched.error));
  // The result has three outcomes: an error text, no newer version, or an Update. Only the first
  // fails the command here.
  auto read = update_feed::read_manifest(fetched.body, update_feed::platform_targets(update_feed::installation_kind()),
                                         updater->allow_loopback_http);
  if (auto* err = std::get_if<std::string>(&read)) return respond(CommandReply::fail(*err));
  auto update = std::get<std::optional<Update>>(std::move(read));
  if (update) {
    // A replayed older package is refused; what an earlier check found stays.
    if (auto err = version_binding_error(*update, updater->pubkey); !err.empty()) return respond(CommandReply::fail(err));
  }
  // Reached only when the whole check succeeded, so a failed fetch or a bad manifest keeps the
  // earlier find, while an up-to-date answer clears it.
  store_pending_update(*pending, update);
  if (!update) return respond(CommandReply::ok(nullptr));
  respond(CommandReply::ok(update_info(*update, can_install(*updater))));
}

void update_install_command(CommandHost& host, Channel on_progress, CommandResponder respond) {
  auto updater = NV_STATE(host.state(), UpdateHost);
  auto update = pending_update(*NV_STATE(host.state(), Pending));
  if (!update) return respond(CommandReply::fail("There is no update to install. Check for updates first."));
  // Each use below returns straight away, so the command replies at most once.
  auto fail = [&](std::string text) { respond(CommandReply::fail(std::move(text))); };

  // A missing key and an unusable one get different messages. These tests, and those on signature
  // and kind, come before the download, so a hopeless install costs no traffic.
  if (updater->pubkey.empty())
    return fail("This build of Norvane has no key to check updates with, so it can't install them. Download the "
                "new version instead.");
  auto key = built_in_key(updater->pubkey);
  if (!key) return fail("This build of Norvane has an unusable update key, so it can't install updates.");
  auto signature = package_signature(update->signature);
  if (!signature) return fail("The update's signature is not valid, so the update was not installed.");
  auto kind = update_feed::package_kind(update->url);
  if (!kind) return fail("The update package is of a kind Norvane can't install.");
  const std::string appimage = env("APPIMAGE");
  // Only an AppImage replaces itself; a system package is updated through the download page.
  if (appimage.empty())
    return fail("This copy of Norvane was installed by your system, so it can't update itself. Download the new "
                "version instead.");
  // Past this test the kind is always AppImage: a Debian package offered to a running AppImage
  // stops here.
  if (!appimage.empty() && *kind != PackageKind::AppImage)
    return fail("This update can't replace the running AppImage. Download the new version instead.");
  const std::string executable = update_install::running_executable();

  // The package goes to a file only this user can read, and nothing is
  // installed unless its signature checks out.
  update_install::PrivateDir dir;
  // `dir` removes the folder when the function ends, so every early return below also deletes the
  // package.
  if (!dir.ok()) return fail("The update could not be saved to a temporary file.");
  auto file = dir.path() / "package";
  // O_EXCL makes the open fail if the name already exists, even as a link, so the download goes
  // only into a file created here.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail("The update could not be saved to a temporary file.");
  auto send = std::move(on_progress.send);
  std::string error = update_feed::download(update->url, fd, updater->allow_loopback_http,
                                            [&send](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
                                              json msg = json::object();
                                              msg["downloaded"] = downloaded;
                                              // An unknown size is sent as null, not 0:
                                              // {"downloaded": 65536, "total": null}.
                                              msg["total"] = total ? json(*total) : json(nullptr);
                                              if (send) (void)send(msg);
                                            });
  // close() can report a write error that no earlier write showed. An error from the download
  // itself takes precedence.
  if (::close(fd) != 0 && error.empty()) error = "The update could not be saved to a temporary file.";
  if (!error.empty()) return fail(error);

  // The signature is checked against the file read back from disk, so the bytes tested are the
  // saved ones that install() will use, not those seen during the download.
  std::ifstream in(file, std::ios::binary);
  // Only Valid leaves the switch; the other verdicts return before the install.
  switch (minisign::verify(in, *signature, *key)) {
    case minisign::Verdict::Valid:
      break;
    case minisign::Verdict::WrongKey:
      return fail("The update was signed with a key this version of Norvane does not trust, so it was not "
                  "installed.");
    case minisign::Verdict::Mismatch:
      return fail("The update's signature does not match the downloaded file, so it was not installed.");
    case minisign::Verdict::Unreadable:
      return fail("The downloaded update could not be checked, so it was not installed.");
  }
  in.close();
  // The signature vouches for the file; its trusted comment must also vouch for the version.
  if (auto err = version_mismatch(minisign::trusted_version(signature->trusted_comment), update->version); !err.empty())
    return fail(err);

  // Must stay after both the signature and the version test, since nothing inside install() checks
  // the package.
  auto outcome = update_install::install(file, *kind, appimage, executable);
  if (!outcome.error.empty()) return fail(outcome.error);
  // On success there is no reply: the program restarts.
  updater->restart(outcome.program);
}

}  // namespace norvane
