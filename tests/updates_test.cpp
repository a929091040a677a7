/*
 * Exercises software updates from signature and manifest parsing up to the update_check and
 * update_install commands. The parsing, address and version rules are tested as tables of cases
 * that call the minisign and update_feed functions directly. The command tests start a FeedProcess
 * and build a Rig on it, which copies the feed's address and public key into UpdateHost. A
 * successful check leaves its find in Pending and an install takes it from there, so an install
 * has to follow a check. APPIMAGE is process-wide state that decides whether an install is
 * possible, so the tests that depend on it set it through EnvVar or unset it first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_context.h"
#include "minisign.h"
#include "smoke.h"
#include "update_feed.h"
#include "update_support.h"
#include "updates.h"

using namespace norvane;
using norvane::testing::FeedProcess;
using norvane::testing::TestKey;
namespace fs = std::filesystem;

namespace {

std::string b64(const std::string& s) { return minisign::encode_base64(s); }

// Both inputs are whole minisign files, not bare keys or signatures. A parse failure is recorded
// as a test failure and also returned as Unreadable, since dereferencing an empty result below
// would be undefined.
minisign::Verdict check(const std::string& message, const std::string& sig_file, const std::string& pub_file) {
  auto sig = minisign::parse_signature(sig_file);
  auto key = minisign::parse_public_key(pub_file);
  EXPECT_TRUE(sig && key);
  if (!sig || !key) return minisign::Verdict::Unreadable;
  std::istringstream in(message);
  return minisign::verify(in, *sig, *key);
}

// A shell without GTK: managed state, channels that record, tasks run at once.
struct Rig : CommandHost {
  shell::StateRegistry registry;
  std::vector<json> progress;
  std::vector<std::string> restarts;
  // Shared with the registry, so a test can change the key, the feed or the pending update between
  // two commands and the next command sees it.
  std::shared_ptr<UpdateHost> updater = std::make_shared<UpdateHost>();
  std::shared_ptr<Pending> pending = std::make_shared<Pending>();

  explicit Rig(const FeedProcess& feed) {
    updater->feed = feed.feed;
    updater->pubkey = feed.pubkey;
    // The fake feed is not served over HTTPS, so without this flag a check stops at the address
    // rule, as the last step of CheckAgainstTheFeed shows.
    updater->allow_loopback_http = true;
    // Records the program path in place of restarting anything. The lambda holds this Rig's
    // address, so the Rig must stay where it was built for as long as the updater is used.
    updater->restart = [this](const std::string& program) { restarts.push_back(program); };
    registry.manage(updater);
    registry.manage(pending);
  }
  shell::StateRegistry& state() override { return registry; }
  Channel channel(std::uint64_t id) override {
    // The comma expression records the message and then yields true as the callback's result. The
    // messages land in the one progress list whatever the channel id.
    return Channel{id, [this](const json& m) { return progress.push_back(m), true; }};
  }
  // Running the task inside spawn() makes commands synchronous: when call() returns, the download
  // and install work is finished and its effects can be checked without waiting.
  void spawn(std::function<void()> task) override { task(); }

  // Sends a command by name and hands back its reply, or nothing when the handler never replied. A
  // successful install is such a case, because it restarts instead.
  std::optional<CommandReply> call(const std::string& name, json args = json::object()) {
    CommandRequest req;
    req.name = name;
    req.args = std::move(args);
    std::optional<CommandReply> reply;
    // The reply callback writes to a local variable by reference, which works because spawn() has
    // run the task before invoke_handler returns. With a spawn() that deferred its work, the
    // callback would outlive the variable.
    EXPECT_TRUE(invoke_handler(*this, std::move(req), [&](CommandReply r) { reply = std::move(r); }));
    return reply;
  }
  std::optional<CommandReply> install() { return call("update_install", {{"onProgress", "__CHANNEL__:7"}}); }
};

// Sets a variable for the length of a scope. The destructor removes it and does not bring back an
// earlier value, so after the scope the variable is unset even if it was set before.
struct EnvVar {
  std::string name;
  EnvVar(std::string n, const std::string& value) : name(std::move(n)) { ::setenv(name.c_str(), value.c_str(), 1); }
  ~EnvVar() { ::unsetenv(name.c_str()); }
};

// A stand-in AppImage in a folder of its own.
struct FakeAppImage {
  fs::path dir, file;
  explicit FakeAppImage(const std::string& tag) {
    // The tag keeps tests apart and the process id keeps parallel runs apart. The folder is
    // cleared first, in case an earlier process with the same id left one behind.
    dir = fs::temp_directory_path() / ("nv-update-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "Norvane.AppImage";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the permissions are set and before a test reads it.
    std::ofstream(file) << "old version";
    fs::permissions(file, fs::perms(0755));
  }
  ~FakeAppImage() { fs::remove_all(dir); }
  std::string content() const {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

}  // namespace

TEST(UpdateSignature, ChecksFilesAgainstTheKey) {
  TestKey key, other;
  const std::string pkg = "#!/bin/sh\necho new version\n" + std::string(200000, 'x');
  std::string altered = pkg;
  // The script text takes up 27 bytes, so index 100 falls in the run of x characters. Flipping the
  // lowest bit turns that x into a y, and the length stays the same.
  altered[100] ^= 1;
  std::string sig = key.sign_file(pkg);
  std::string forged_comment = sig;
  // Both strings are 12 characters long, so just the trusted comment's text changes. The signature
  // over the package still holds, and it is the global signature, which also covers the trusted
  // comment, that has to catch this.
  forged_comment.replace(forged_comment.find("file:package"), 12, "file:evil.sh");

  // Another key's file under this key's id: the id matches, the key does not.
  TestKey impostor;
  // With equal ids the key lookup passes and the cryptographic check has to fail, hence Mismatch.
  // The case signed by other has a different id and stops earlier with WrongKey.
  std::memcpy(impostor.id, key.id, 8);

  using minisign::Verdict;
  struct Case {
    const char* name;
    std::string message, sig_file, pub_file;
    Verdict verdict;
  };
  const Case cases[] = {
      {"good, prehashed", pkg, sig, key.public_file(), Verdict::Valid},
      {"good, legacy", pkg, key.sign_file(pkg, false), key.public_file(), Verdict::Valid},
      {"one byte altered", altered, sig, key.public_file(), Verdict::Mismatch},
      {"one byte altered, legacy", altered, key.sign_file(pkg, false), key.public_file(), Verdict::Mismatch},
      {"signed by another key", pkg, other.sign_file(pkg), key.public_file(), Verdict::WrongKey},
      {"another key with the same id", pkg, impostor.sign_file(pkg), key.public_file(), Verdict::Mismatch},
      {"trusted comment changed", pkg, forged_comment, key.public_file(), Verdict::Mismatch},
      {"empty file", "", key.sign_file(""), key.public_file(), Verdict::Valid},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.message, c.sig_file, c.pub_file), c.verdict) << c.name;
}

TEST(UpdateSignature, MalformedFilesAreRefused) {
  TestKey key;
  std::string sig = key.sign_file("x");
  // Splits a good signature file into its four lines: untrusted comment, signature, trusted
  // comment and global signature. Each bad sample below can then damage one part and keep the rest
  // intact.
  auto lines = [&] {
    std::vector<std::string> out;
    std::istringstream in(sig);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }();
  auto join = [](std::vector<std::string> ls) {
    std::string s;
    for (auto& l : ls) s += l + "\n";
    return s;
  };
  // The samples are built to fail for one reason each. Cutting 4 Base64 characters removes exactly
  // 3 bytes, so that line still decodes but is too short. "Xd" plus 72 bytes makes the right 74 (2
  // for the algorithm, 8 for the id, 64 for the signature), leaving the algorithm as the fault.
  const std::vector<std::string> bad_sigs = {
      "",
      "garbage",
      join({lines[0], lines[1], lines[2]}),                               // no global signature
      join({lines[0], lines[1].substr(4), lines[2], lines[3]}),           // signature line cut short
      join({lines[0], lines[1], "comment: x", lines[3]}),                 // no trusted comment
      join({lines[0], "!!" + lines[1].substr(2), lines[2], lines[3]}),    // not Base64
      join({lines[0], b64("Xd" + std::string(72, 'a')), lines[2], lines[3]}),  // unknown algorithm
      join({lines[0], lines[1], lines[2], lines[3], "extra"}),
  };
  for (const auto& s : bad_sigs) EXPECT_FALSE(minisign::parse_signature(s)) << s;
  EXPECT_TRUE(minisign::parse_signature(sig));
  EXPECT_TRUE(minisign::parse_signature(sig.substr(0, sig.size() - 1)));  // without the last line end

  EXPECT_TRUE(minisign::parse_public_key(key.public_file()));
  // A key holds 42 bytes: 2 for the algorithm, 8 for the id and 32 for the key itself. "Ed" plus
  // 39 is one byte short, while "Ex" plus 40 has the right length but an unknown algorithm.
  for (std::string bad : {std::string(""), std::string("untrusted comment: only a comment\n"),
                          b64("Ed" + std::string(39, 'k')), b64("Ex" + std::string(40, 'k'))})
    EXPECT_FALSE(minisign::parse_public_key(bad)) << bad;
}

TEST(UpdateFeed, ManifestAndVersionRules) {
  // The list runs from the most specific target to the generic one, and read_manifest relies on
  // that order when a manifest has entries for both.
  const auto targets = update_feed::platform_targets(update_feed::PackageKind::AppImage);
  ASSERT_EQ(targets, (std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"}));
  // A discarded value stands for leaving the notes key out altogether. Null can't serve for that,
  // because a manifest with null notes is a case of its own.
  auto manifest = [](json version, json platforms, json notes = "Notes") {
    json j = {{"version", version}, {"platforms", platforms}};
    if (!notes.is_discarded()) j["notes"] = notes;
    return j.dump();
  };
  const json entry = {{"url", "https://dl.example/Norvane.AppImage"}, {"signature", "c2ln"}};
  // The generic entry is written first and has its own address, so the chosen url shows that the
  // order of targets decides and not the order in the manifest.
  const json both = {{"linux-x86_64", {{"url", "https://dl.example/generic.AppImage"}, {"signature", "Zw=="}}},
                     {"linux-x86_64-appimage", entry}};
  struct Case {
    std::string name, text;
    std::string outcome;  // "none", "error: <start>", or the offered version
  };
  // The running version is 0.13.0. A pre-release sorts before its release, so 0.14.0-beta.1 is
  // offered while 0.13.0-rc.2 is not. A leading v is accepted and stays in the offered version
  // text.
  const Case cases[] = {
      {"newer patch", manifest("0.13.1", {{"linux-x86_64", entry}}), "0.13.1"},
      {"newer minor with a v", manifest("v0.14.0", {{"linux-x86_64", entry}}), "v0.14.0"},
      {"a pre-release of a newer version", manifest("0.14.0-beta.1", {{"linux-x86_64", entry}}), "0.14.0-beta.1"},
      {"the running version", manifest("0.13.0", {{"linux-x86_64", entry}}), "none"},
      {"a pre-release of the running version", manifest("0.13.0-rc.2", {{"linux-x86_64", entry}}), "none"},
      {"older", manifest("0.12.9", {}), "none"},
      {"not newer needs no platform entry", manifest("0.13.0", json::object()), "none"},
      {"two-part version", manifest("1.0", {{"linux-x86_64", entry}}), "error: The update feed sent an invalid manifest"},
      {"version not text", manifest(14, {{"linux-x86_64", entry}}), "error: The update feed sent an invalid manifest"},
      {"not JSON", "<html>", "error: The update feed sent an invalid manifest"},
      {"no platforms", json{{"version", "0.14.0"}}.dump(), "error: The update feed sent an invalid manifest"},
      {"no entry for this platform", manifest("0.14.0", {{"windows-x86_64", entry}}),
       "error: The update feed has no update for this platform (linux-x86_64)"},
      {"entry without signature", manifest("0.14.0", {{"linux-x86_64", {{"url", "https://dl.example/a.AppImage"}}}}),
       "error: The update feed sent an invalid manifest"},
      {"package over plain HTTP",
       manifest("0.14.0", {{"linux-x86_64", {{"url", "http://dl.example/a.AppImage"}, {"signature", "c2ln"}}}}),
       "error: The update feed offers a package that is not served over HTTPS"},
  };
  for (const auto& c : cases) {
    auto read = update_feed::read_manifest(c.text, targets, false);
    std::string got;
    // read_manifest has three outcomes: a string is an error, an empty optional means nothing
    // newer, and a filled one is the offer. They are folded into one text here so that a single
    // table can cover them.
    if (auto* err = std::get_if<std::string>(&read))
      got = "error: " + *err;
    else if (auto& u = std::get<std::optional<Update>>(read); !u)
      got = "none";
    else
      got = u->version;
    // Only as many characters as the expected text has are compared, so an error may go on with
    // details after the given start.
    EXPECT_EQ(got.substr(0, c.outcome.size()), c.outcome) << c.name << ": " << got;
  }

  // The most specific entry wins; missing or null notes read as "".
  auto read = update_feed::read_manifest(manifest("0.14.0", both, nullptr), targets, false);
  auto& update = std::get<std::optional<Update>>(read);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->url, "https://dl.example/Norvane.AppImage");
  EXPECT_EQ(update->notes, "");
  auto without = update_feed::read_manifest(manifest("0.14.0", both, json(json::value_t::discarded)), targets, false);
  EXPECT_EQ(std::get<std::optional<Update>>(without)->notes, "");
}

TEST(UpdateFeed, OnlyHttpsAddressesAndKnownPackageKinds) {
  struct Case {
    const char* url;
    bool release, test_build;
  };
  // The two flags are the expected answers without and with loopback HTTP allowed. The host has to
  // match as a whole: 127.0.0.1.evil.example merely begins like a loopback address and is refused
  // in both modes.
  for (const Case& c : {Case{"https://dl.example/latest.json", true, true},
                        Case{"http://dl.example/latest.json", false, false},
                        Case{"http://127.0.0.1:8080/latest.json", false, true},
                        Case{"http://localhost/latest.json", false, true},
                        Case{"http://127.0.0.1.evil.example/latest.json", false, false},
                        Case{"file:///etc/passwd", false, false}, Case{"ftp://dl.example/x", false, false},
                        Case{"not an address", false, false}}) {
    EXPECT_EQ(update_feed::address_allowed(c.url, false), c.release) << c.url;
    EXPECT_EQ(update_feed::address_allowed(c.url, true), c.test_build) << c.url;
  }
  using K = update_feed::PackageKind;
  EXPECT_EQ(update_feed::package_kind("https://x/Norvane_0.14.0_amd64.AppImage"), K::AppImage);
  // The kind comes from the file name's ending, and a query string after it must not hide that
  // ending.
  EXPECT_EQ(update_feed::package_kind("https://x/norvane_0.14.0_amd64.deb?sig=1"), K::Deb);
  EXPECT_EQ(update_feed::package_kind("https://x/norvane-0.14.0.x86_64.rpm"), K::Rpm);
  EXPECT_EQ(update_feed::package_kind("https://x/norvane.tar.gz"), std::nullopt);
  EXPECT_EQ(update_feed::platform_targets(K::Deb).front(), "linux-x86_64-deb");
  EXPECT_EQ(update_feed::platform_targets(std::nullopt), (std::vector<std::string>{"linux-x86_64"}));
}

TEST(UpdateCommands, CheckAgainstTheFeed) {
  ::unsetenv("APPIMAGE");
  {
    FeedProcess feed({"--version", "0.14.0", "--no-notes"});
    ASSERT_TRUE(feed.ok()) << "the fake feed did not start";
    EXPECT_EQ(feed.pubkey.size(), 152u);  // a two-line minisign public-key file, in Base64
    Rig rig(feed);
    auto reply = rig.call("update_check");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->kind, CommandReply::Kind::Json) << reply->error;
    // The reply is compared as text, so the order of the keys counts too. canInstall is false here
    // because APPIMAGE is unset.
    EXPECT_EQ(reply->value.dump(), R"({"version":"0.14.0","notes":"","canInstall":false})");
    ASSERT_TRUE(rig.pending->update);
    EXPECT_EQ(rig.pending->update->url, feed.package_url);

    // The same feed answer now gives canInstall true, so the variable alone makes the difference.
    // It is removed at the end of this block, before the next feed starts.
    EnvVar appimage("APPIMAGE", "/opt/Norvane.AppImage");
    EXPECT_EQ(rig.call("update_check")->value["canInstall"], true);
    rig.updater->pubkey.clear();  // a build without a key can't install
    EXPECT_EQ(rig.call("update_check")->value["canInstall"], false);
  }
  {
    // The running version: null, and an older find is forgotten.
    FeedProcess feed({"--version", "0.13.0"});
    Rig rig(feed);
    // Planted by hand as the result of an earlier check. The next check finds nothing newer and
    // must clear it, or an install could still pick it up.
    rig.pending->update = Update{"0.14.0", "", "https://x/a.AppImage", ""};
    EXPECT_EQ(rig.call("update_check")->value, nullptr);
    EXPECT_FALSE(rig.pending->update);
  }
  {
    // A feed that isn't there: its error, and the older find stays.
    FeedProcess feed({"--version", "0.14.0"});
    Rig rig(feed);
    rig.updater->feed = feed.feed + ".missing";
    rig.pending->update = Update{"0.14.0", "", "https://x/a.AppImage", ""};
    auto reply = rig.call("update_check");
    EXPECT_EQ(reply->error, "The update check failed with status: 404");
    EXPECT_TRUE(rig.pending->update);
    // The server can't be reached at port 1, which is a different failure from a server that
    // answers 404. Just the start of the message is compared, since the rest depends on the
    // transport.
    rig.updater->feed = "http://127.0.0.1:1/latest.json";
    EXPECT_EQ(rig.call("update_check")->error.rfind("Could not reach the update server: ", 0), 0u);
    // This feed address answers when loopback HTTP is allowed, so the error that follows can come
    // from the address rule alone.
    rig.updater->allow_loopback_http = false;
    rig.updater->feed = feed.feed;
    EXPECT_EQ(rig.call("update_check")->error, "The update feed's address is not an HTTPS address");
  }
}

TEST(UpdateCommands, CheckAnswersNullDuringTheSelfTest) {
  // The threadsafe style runs the test binary anew for the child process instead of going on from
  // a bare fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // init_op_log() changes state for the whole process, so the case runs in a child and the other
  // tests don't see it. The feed does offer 0.14.0, so a null reply with nothing pending shows
  // that the self-test suppresses the find. The child reports success through exit code 0.
  EXPECT_EXIT(
      {
        smoke::init_op_log();
        FeedProcess feed({"--version", "0.14.0"});
        Rig rig(feed);
        auto reply = rig.call("update_check");
        std::exit(reply && reply->kind == CommandReply::Kind::Json && reply->value.is_null() && !rig.pending->update
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(UpdateCommands, InstallReplacesTheAppImageAfterTheSignatureChecks) {
  FakeAppImage app("install");
  EnvVar appimage("APPIMAGE", app.file.string());
  auto pkg = app.dir / "new.AppImage";
  std::ofstream(pkg) << std::string(300000, 'n');
  FeedProcess feed({"--version", "0.14.0", "--package", pkg.string()});
  ASSERT_TRUE(feed.ok());
  Rig rig(feed);

  // Nothing is pending before the first check, so the install must answer with an error and leave
  // the file alone.
  EXPECT_EQ(rig.install()->error, "There is no update to install. Check for updates first.");
  ASSERT_EQ(rig.call("update_check")->value["canInstall"], true);

  auto reply = rig.install();
  // The text after << is evaluated only when the expectation fails, which is when a reply exists,
  // so an empty reply is not dereferenced.
  EXPECT_FALSE(reply) << "a successful install restarts instead of replying: " << reply->error;
  EXPECT_EQ(rig.restarts, (std::vector<std::string>{app.file.string()}));
  EXPECT_EQ(app.content(), std::string(300000, 'n'));
  // The download carries no file mode, so the install has to give the new file the executable
  // permissions itself.
  EXPECT_EQ(fs::status(app.file).permissions(), fs::perms(0755));
  ASSERT_FALSE(rig.progress.empty());
  // downloaded is a running total, not the size of a chunk. Starting from 0 and requiring a strict
  // increase rules out empty and repeated reports, and the last one must reach the full 300000
  // bytes.
  std::uint64_t last = 0;
  for (const auto& m : rig.progress) {
    EXPECT_EQ(m["total"], 300000);
    EXPECT_GT(m["downloaded"].get<std::uint64_t>(), last);
    last = m["downloaded"];
  }
  EXPECT_EQ(last, 300000u);
  EXPECT_TRUE(rig.pending->update);  // the install works on a copy
  // No downloaded package is left behind in a temporary folder.
  for (auto& e : fs::directory_iterator(app.dir)) EXPECT_EQ(e.path().filename().string().find(".update-"), std::string::npos);
}

TEST(UpdateCommands, InstallWithoutContentLengthSendsNullTotals) {
  FakeAppImage app("nolength");
  EnvVar appimage("APPIMAGE", app.file.string());
  auto pkg = app.dir / "new.AppImage";
  std::ofstream(pkg) << std::string(100000, 'n');
  // With --no-length the feed sends no Content-Length, so the total is unknown and must be null
  // rather than 0. The running count still has to end at the real size.
  FeedProcess feed({"--version", "0.14.0", "--package", pkg.string(), "--no-length"});
  Rig rig(feed);
  rig.call("update_check");
  EXPECT_FALSE(rig.install());
  ASSERT_FALSE(rig.progress.empty());
  for (const auto& m : rig.progress) EXPECT_EQ(m["total"], nullptr);
  EXPECT_EQ(rig.progress.back()["downloaded"], 100000);
}

// Each case passes the check first and is then spoiled by its change, so the error comes from the
// install step. The one AppImage is shared by all cases and must still hold its old content after
// each.
TEST(UpdateCommands, NothingIsInstalledWhenAnyStepFails) {
  FakeAppImage app("refused");
  EnvVar appimage("APPIMAGE", app.file.string());
  FeedProcess feed({"--version", "0.14.0"});
  FeedProcess missing({"--version", "0.14.0", "--package-status", "404"});
  FeedProcess deb({"--version", "0.14.0", "--name", "norvane_0.14.0_amd64.deb"});
  TestKey stranger;
  struct Case {
    const char* name;
    // A pointer, so that cases can share a feed process that was started once.
    const FeedProcess* feed;
    std::function<void(Rig&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"a key the package was not signed with", &feed, [&](Rig& r) { r.updater->pubkey = stranger.pubkey(); },
       "The update was signed with a key this version of Norvane does not trust, so it was not installed."},
      {"a signature for other bytes", &feed,
       [&](Rig& r) {
         // The key and the signature are swapped together so that their ids match and the check
         // gets as far as the bytes. With just the signature replaced, the answer would be the
         // error about an untrusted key.
         TestKey k;
         r.updater->pubkey = k.pubkey();
         r.pending->update->signature = b64(k.sign_file("other bytes"));
       },
       "The update's signature does not match the downloaded file, so it was not installed."},
      {"a malformed signature", &feed, [](Rig& r) { r.pending->update->signature = b64("not a signature"); },
       "The update's signature is not valid, so the update was not installed."},
      {"a build without a key", &feed, [](Rig& r) { r.updater->pubkey.clear(); },
       "This build of Norvane has no key to check updates with, so it can't install them. Download the new "
       "version instead."},
      {"a package answered with 404", &missing, nullptr, "Download request failed with status: 404"},
      {"a Debian package for an AppImage", &deb, nullptr,
       "This update can't replace the running AppImage. Download the new version instead."},
  };
  for (const auto& c : cases) {
    Rig rig(*c.feed);
    ASSERT_EQ(rig.call("update_check")->kind, CommandReply::Kind::Json) << c.name;
    // Cases whose fault lies in the feed itself have no change, and calling an empty std::function
    // would throw.
    if (c.change) c.change(rig);
    auto reply = rig.install();
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->error, c.error) << c.name;
    EXPECT_TRUE(rig.restarts.empty()) << c.name;
    EXPECT_EQ(app.content(), "old version") << c.name;
  }
}

// version_binding_error works without the package: it gets just the update and the key, checks
// that the trusted comment was signed with that key, and then looks for the version in it. An
// empty string means accepted.
TEST(UpdateSignature, TheSignatureVouchesForTheOfferedVersion) {
  TestKey key, other;
  const std::string pkg = "package bytes";
  auto update = [&](const std::string& sig_file) { return Update{"0.14.0", "", "https://x/a.AppImage", b64(sig_file)}; };
  std::string tampered = key.sign_file(pkg, true, "timestamp:1\tversion:0.12.0");
  // Both strings are 14 characters long. The comment now names the offered version, yet its global
  // signature was made over 0.12.0, so it must be refused before the version is believed.
  tampered.replace(tampered.find("version:0.12.0"), 14, "version:0.14.0");
  struct Case {
    const char* name;
    std::string sig_file;
    std::string pubkey;
    std::string error;
  };
  // Fields in the trusted comment may be separated by tabs or spaces, and a field has to begin
  // with version:, so myversion:0.14.0 does not count. An empty key skips the check, as the
  // install refuses such a build anyway.
  const Case cases[] = {
      {"names the offered version", key.sign_file(pkg, true, "timestamp:1\tfile:a\tversion:0.14.0"), key.pubkey(), ""},
      {"names no version", key.sign_file(pkg), key.pubkey(),
       "The update's signature does not name its version, so it can't be trusted."},
      {"names an older version", key.sign_file(pkg, true, "timestamp:1 version:0.12.0"), key.pubkey(),
       "The update's signature is for version 0.12.0, not 0.14.0, so it can't be trusted."},
      {"a near miss of the field", key.sign_file(pkg, true, "timestamp:1\tmyversion:0.14.0"), key.pubkey(),
       "The update's signature does not name its version, so it can't be trusted."},
      {"a trusted comment changed after signing", tampered, key.pubkey(),
       "The update's signature was not made with the key this version of Norvane trusts."},
      {"signed by another key", other.sign_file(pkg, true, "version:0.14.0"), key.pubkey(),
       "The update's signature was not made with the key this version of Norvane trusts."},
      {"not a signature", "junk", key.pubkey(), "The update's signature is not valid, so it can't be trusted."},
      {"a build without a key installs nothing, so nothing is bound", key.sign_file(pkg), "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(version_binding_error(update(c.sig_file), c.pubkey), c.error) << c.name;
}

TEST(UpdateCommands, AReplayedOlderPackageIsNotOffered) {
  ::unsetenv("APPIMAGE");
  FeedProcess good({"--version", "0.14.0"});
  // This feed announces 0.15.0 but serves the signature made for 0.14.0, a genuine older package
  // under a newer number.
  FeedProcess replay({"--version", "0.15.0", "--replay", "0.14.0"});
  ASSERT_TRUE(good.ok() && replay.ok());
  Rig rig(good);
  ASSERT_EQ(rig.call("update_check")->kind, CommandReply::Kind::Json);
  // The key is switched along with the address, so the signature itself verifies and the version
  // is the one thing that does not fit.
  rig.updater->feed = replay.feed;
  rig.updater->pubkey = replay.pubkey;
  auto reply = rig.call("update_check");
  EXPECT_EQ(reply->error, "The update's signature is for version 0.14.0, not 0.15.0, so it can't be trusted.");
  ASSERT_TRUE(rig.pending->update);
  EXPECT_EQ(rig.pending->update->version, "0.14.0");  // the earlier find stays

  // Install checks again: a pending update whose version the signature does not name is refused after download.
  FakeAppImage app("replay");
  // Needed from here on, because without APPIMAGE the install would be refused before it got to
  // the signature.
  EnvVar appimage("APPIMAGE", app.file.string());
  Rig direct(good);
  ASSERT_EQ(direct.call("update_check")->kind, CommandReply::Kind::Json);
  direct.pending->update->version = "0.14.1";  // as if the manifest had been swapped after the check
  auto install = direct.install();
  ASSERT_TRUE(install);
  EXPECT_EQ(install->error, "The update's signature is for version 0.14.0, not 0.14.1, so it can't be trusted.");
  EXPECT_EQ(app.content(), "old version");
  EXPECT_TRUE(direct.restarts.empty());
}

// Without APPIMAGE the install is refused before any download. The offered .deb would not fit an
// AppImage either, but the answer is about how the program was installed, so that test comes
// first.
TEST(UpdateCommands, InstallIsRefusedWhereTheProgramCannotReplaceItself) {
  ::unsetenv("APPIMAGE");
  FeedProcess feed({"--version", "0.14.0", "--name", "norvane_0.14.0_amd64.deb"});
  ASSERT_TRUE(feed.ok());
  Rig rig(feed);
  ASSERT_EQ(rig.call("update_check")->value["canInstall"], false);
  auto reply = rig.install();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->error,
            "This copy of Norvane was installed by your system, so it can't update itself. Download the new version "
            "instead.");
  EXPECT_TRUE(rig.restarts.empty());
  EXPECT_TRUE(rig.progress.empty()) << "nothing is downloaded";
}
