#include "keyring.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace carddav {
namespace {

// A lookup answers at once from an unlocked keyring; the time is for a service that hangs.
// Keeping a password may wait for the keyring's own prompt to unlock its collection.
constexpr std::chrono::seconds kLookupTime{5};
constexpr std::chrono::seconds kStoreTime{60};

struct GObjectUnref {
  void operator()(gpointer p) const noexcept { g_object_unref(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* e) const noexcept { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GHashTableUnref {
  void operator()(GHashTable* t) const noexcept { g_hash_table_unref(t); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

struct SecretValueUnref {
  void operator()(SecretValue* v) const noexcept { secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct GListFreeObjects {
  void operator()(GList* l) const noexcept { g_list_free_full(l, g_object_unref); }
};
using GObjectListPtr = std::unique_ptr<GList, GListFreeObjects>;

const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema made{};
    made.name = "org.phonebook.CardDAV";
    made.flags = SECRET_SCHEMA_NONE;
    made.attributes[0] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
    made.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return made;
  }();
  return &s;
}

// Cancels `cancellable` once `time` has gone by, unless it is destroyed first. libsecret's
// calls take no time limit of their own (D-Bus's is 25 seconds a call, and a lookup is
// several calls), so each runs under one of these.
class Deadline {
 public:
  Deadline(GCancellable* cancellable, std::chrono::seconds time)
      : m_thread([this, cancellable, time] {
          std::unique_lock lock(m_mutex);
          if (!m_ended.wait_for(lock, time, [this] { return m_over; }))
            g_cancellable_cancel(cancellable);
        }) {}
  ~Deadline() {
    {
      const std::lock_guard lock(m_mutex);
      m_over = true;
    }
    m_ended.notify_one();
    m_thread.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_over = false;
  std::thread m_thread;  // last, so that it starts once the rest is made
};

// Whether GLib finds a session bus without starting one: from DBUS_SESSION_BUS_ADDRESS
// (unless it is libdbus's "disabled:" or asks to autolaunch one), else the user's bus at
// $XDG_RUNTIME_DIR/bus. With neither, GLib would run dbus-launch to start a bus.
bool busToBeFound() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
      address != nullptr && *address != '\0') {
    const std::string_view a = address;
    return a.rfind("disabled:", 0) != 0 && a.find("autolaunch:") == std::string_view::npos;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The session bus, when one runs and a Secret Service owns its name there now; null
// otherwise. The name is asked for before libsecret is, since a call to it would have the
// bus start a keyring that is installed but not running.
GObjectPtr<GDBusConnection> secretServiceBus(GCancellable* cancellable) {
  if (!busToBeFound()) return nullptr;
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &raw));
  const GErrorPtr error(raw);
  if (!bus) return nullptr;
  // The shared connection ends the process when the bus goes away; a sync outlives it.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &raw);
  const GErrorPtr callError(raw);
  if (reply == nullptr) return nullptr;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned ? std::move(bus) : nullptr;
}

GHashTablePtr attributesOf(const std::string& server, const std::string& user) {
  GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("server"),
                      const_cast<char*>(server.c_str()));
  if (!user.empty())
    g_hash_table_insert(attributes.get(), const_cast<char*>("user"),
                        const_cast<char*>(user.c_str()));
  return attributes;
}

}  // namespace

bool keyringRuns() {
  const GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  const Deadline deadline(cancellable.get(), kLookupTime);
  return secretServiceBus(cancellable.get()) != nullptr;
}

std::optional<Login> keyringLogin(const std::string& server, const std::string& user) {
  const GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  const Deadline deadline(cancellable.get(), kLookupTime);
  if (!secretServiceBus(cancellable.get())) return std::nullopt;
  GError* raw = nullptr;
  const GObjectPtr<SecretService> service(
      secret_service_get_sync(SECRET_SERVICE_NONE, cancellable.get(), &raw));
  const GErrorPtr error(raw);
  if (!service) return std::nullopt;
  const GHashTablePtr attributes = attributesOf(server, user);
  raw = nullptr;
  // No SECRET_SEARCH_UNLOCK: a locked item stays locked and without its secret.
  const GObjectListPtr items(secret_service_search_sync(
      service.get(), schema(), attributes.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
      cancellable.get(), &raw));
  const GErrorPtr searchError(raw);
  for (GList* i = items.get(); i != nullptr; i = i->next) {
    SecretItem* item = static_cast<SecretItem*>(i->data);
    if (secret_item_get_locked(item)) continue;
    const SecretValuePtr secret(secret_item_get_secret(item));
    if (!secret) continue;
    const gchar* password = secret_value_get_text(secret.get());
    if (password == nullptr) continue;
    Login login;
    login.user = user;
    if (login.user.empty()) {
      const GHashTablePtr own(secret_item_get_attributes(item));
      const auto* name = static_cast<const gchar*>(g_hash_table_lookup(own.get(), "user"));
      if (name == nullptr || *name == '\0') continue;
      login.user = name;
    }
    login.password = password;
    return login;
  }
  return std::nullopt;
}

std::optional<std::string> keepInKeyring(const std::string& server, const Login& login) {
  const GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  const Deadline deadline(cancellable.get(), kStoreTime);
  if (!secretServiceBus(cancellable.get())) return "no keyring runs";
  const GHashTablePtr attributes = attributesOf(server, login.user);
  const std::string label = "Phone book sync: " + login.user + " at " + server;
  GError* raw = nullptr;
  const bool kept = secret_password_storev_sync(
                        schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                        login.password.c_str(), cancellable.get(), &raw) != FALSE;
  const GErrorPtr error(raw);
  if (kept) return std::nullopt;
  if (g_cancellable_is_cancelled(cancellable.get())) return "the keyring did not answer in time";
  return error ? std::string(error->message) : "the keyring refused it";
}

std::string serverOfUrl(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  std::string server = url.substr(from, url.find_first_of("/?#", from) - from);
  if (const std::size_t at = server.rfind('@'); at != std::string::npos) server.erase(0, at + 1);
  std::transform(server.begin(), server.end(), server.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
  });
  return server;
}

}  // namespace carddav
