/*
 * Reads, stores and clears two secrets in the desktop keyring through libsecret's blocking calls.
 * The token and key functions only pick an entry; shared helpers make sure a service connection
 * exists, do the call and turn a failure into text for the user. As those calls can wait on the
 * keyring, a single background thread is offered that runs queued work in order.
 */
#include "token_store.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "app_context.h"

namespace norvane {

namespace {

constexpr const char* kAccount = "session-token";

// With this flag a lookup compares the attributes and not the schema's name, so service and
// account together identify an entry. The null name ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "app.norvane.desktop.SessionToken",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

const std::string& service_name() {
  static const std::string s(AppContext::kIdentifier);
  return s;
}

// The mutex is held only while the pointer is read or set, not while connecting.
struct Store {
  std::mutex mu;
  SecretService* service = nullptr;  // kept for the whole run once found
};

Store& store() {
  static Store s;
  return s;
}

// Connects to the Secret Service (once it succeeds, it is kept). Returns the
// error's description, empty on success.
std::string connect() {
  {
    std::lock_guard lock(store().mu);
    if (store().service) return {};
  }
  GError* error = nullptr;
  // Done without the lock, so a slow connection does not hold up others at the mutex. Two callers
  // may therefore both get here; the second to finish finds the pointer set and gives its own
  // reference back.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) {
    std::string text = error ? error->message : "the Secret Service could not be reached";
    if (error) g_error_free(error);
    return text;
  }
  std::lock_guard lock(store().mu);
  if (store().service)
    g_object_unref(service);
  else
    store().service = service;
  return {};
}

// Maps a failure of the store to the text for the user.
std::string map_error(GError* error) {
  // Takes over the error and frees it, so the text, domain and code are read first. D-Bus and I/O
  // failures and a locked keyring mean the keyring itself cannot be used and get the advice on
  // starting one; the rest get the "credential store: " prefix.
  std::string text = error->message ? error->message : "unknown error";
  bool no_keyring = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                    (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED);
  g_error_free(error);
  return no_keyring ? keyring_unavailable_text(text) : "credential store: " + text;
}

struct Queue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> tasks;
  bool started = false;
};

}  // namespace

std::string keyring_unavailable_text(const std::string& description) {
  return "Norvane keeps your sign-in in the system keyring (Secret Service). Start or install one, such as GNOME "
         "Keyring or KWallet, then try again. (" +
         description + ")";
}

std::string install_credential_store() { return connect(); }

namespace {

// One keyring entry of this application: its account and how it is named.
struct Entry {
  const char* account;
  const char* label;  // shown by keyring managers
  const char* what;   // in error texts
};

// The account is part of the lookup key: with another value, secrets stored earlier would no
// longer be found. The label is for display.
constexpr Entry kSessionToken{kAccount, "Norvane sign-in", "sign-in"};
constexpr Entry kAiKey{"ai-api-key", "Norvane AI provider key", "AI provider key"};

TokenRead entry_get(const Entry& entry) {
  if (auto err = connect(); !err.empty()) return keyring_unavailable_text(err);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service",
                                                          service_name().c_str(), "account", entry.account, nullptr);
  // The error has to be tested before the value, because a null value without an error means that
  // no such entry exists, which is a normal answer.
  if (error) {
    if (value) secret_value_unref(value);
    return map_error(error);
  }
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string text(bytes ? bytes : "", bytes ? length : 0);
  secret_value_unref(value);
  // Given an explicit length, the check also refuses zero bytes inside the text.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return std::string("credential store: the stored ") + entry.what + " is not valid UTF-8 text";
  // The explicit optional selects the secret's side of the variant; a bare string would be
  // returned as an error text.
  return std::optional<std::string>(std::move(text));
}

// Storing under the same service and account replaces the earlier secret, so no clear is needed
// first. The size is passed explicitly, so the value does not depend on a terminating zero.
std::string entry_set(const Entry& entry, const std::string& text) {
  if (auto err = connect(); !err.empty()) return keyring_unavailable_text(err);
  SecretValue* value = secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain");
  GError* error = nullptr;
  gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, entry.label, value, nullptr,
                                                  &error, "service", service_name().c_str(), "account",
                                                  entry.account, nullptr);
  secret_value_unref(value);
  if (error) return map_error(error);
  if (!ok) return std::string("credential store: the ") + entry.what + " was not stored";
  return {};
}

std::string entry_clear(const Entry& entry) {
  if (auto err = connect(); !err.empty()) return keyring_unavailable_text(err);
  GError* error = nullptr;
  // The returned flag is ignored: without an error, false means that nothing matched, so clearing
  // an absent entry counts as success.
  secret_password_clear_sync(schema(), nullptr, &error, "service", service_name().c_str(), "account", entry.account,
                             nullptr);
  if (error) return map_error(error);
  return {};
}

}  // namespace

TokenRead token_get() { return entry_get(kSessionToken); }
std::string token_set(const std::string& token) { return entry_set(kSessionToken, token); }
std::string token_clear() { return entry_clear(kSessionToken); }

TokenRead ai_key_get() { return entry_get(kAiKey); }
std::string ai_key_set(const std::string& key) { return entry_set(kAiKey, key); }
std::string ai_key_clear() { return entry_clear(kAiKey); }

// The thread is started by the first call, under the lock, so that two early callers cannot start
// two and break the one-at-a-time order.
void run_keyring_task(std::function<void()> task) {
  static Queue* queue = new Queue;  // lives for the whole run, like its thread
  std::lock_guard lock(queue->mu);
  queue->tasks.push_back(std::move(task));
  if (!queue->started) {
    queue->started = true;
    try {
      std::thread([q = queue] {
        for (;;) {
          // Declared inside the loop, so a finished task and what it captured are destroyed before
          // the next wait.
          std::function<void()> next;
          {
            std::unique_lock l(q->mu);
            // The predicate covers wakeups without cause and a notification sent before the thread
            // began to wait.
            q->cv.wait(l, [q] { return !q->tasks.empty(); });
            next = std::move(q->tasks.front());
            q->tasks.pop_front();
          }
          // Runs without the lock, so a task may queue another one. An exception that escapes a
          // task would end the process.
          next();
        }
      }).detach();
    } catch (...) {
      std::fprintf(stderr, "failed to spawn thread\n");
      std::_Exit(1);
    }
  }
  queue->cv.notify_one();
}

}  // namespace norvane
