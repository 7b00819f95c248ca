#include "QuenbyPlatform/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <vector>

namespace quenby::platform {

namespace {

constexpr const char* kBusName = "org.freedesktop.secrets";
// How long an absent service may take to be started by the bus.
constexpr int kActivationTimeoutMs = 5000;
// Longest wait for one answer of a running service.
constexpr int kCallTimeoutMs = 10000;

// A SecretService that declines every prompt: the user is never asked, the
// operation fails as if the item were locked.
struct QuietService {
    SecretService parent;
};
struct QuietServiceClass {
    SecretServiceClass parent_class;
};

GType quiet_service_get_type();
G_DEFINE_TYPE(QuietService, quiet_service, SECRET_TYPE_SERVICE)

GError* declinedPrompt() {
    return g_error_new_literal(SECRET_ERROR, SECRET_ERROR_IS_LOCKED, "a prompt was declined");
}

GVariant* declinePromptSync(SecretService*, SecretPrompt*, GCancellable*, const GVariantType*, GError** error) {
    g_propagate_error(error, declinedPrompt());
    return nullptr;
}

void declinePromptAsync(SecretService* self, SecretPrompt*, const GVariantType*, GCancellable*,
                        GAsyncReadyCallback callback, gpointer userData) {
    GTask* task = g_task_new(self, nullptr, callback, userData);
    g_task_return_error(task, declinedPrompt());
    g_object_unref(task);
}

GVariant* declinePromptFinish(SecretService*, GAsyncResult* result, GError** error) {
    return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

void quiet_service_class_init(QuietServiceClass* klass) {
    klass->parent_class.prompt_sync = declinePromptSync;
    klass->parent_class.prompt_async = declinePromptAsync;
    klass->parent_class.prompt_finish = declinePromptFinish;
}

void quiet_service_init(QuietService*) {}

const SecretSchema& schema() {
    static const SecretSchema s = {
        SecretServiceStore::kSchemaName,
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    };
    return s;
}

// The status of a failed call.
int32_t statusOf(const GError* error) {
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) return secret_status::kLocked;
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) return secret_status::kItemNotFound;
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_TIMED_OUT:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
                return secret_status::kNoService;
            default:
                break;
        }
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
        return secret_status::kNoService;
    return secret_status::kFailed;
}

// Owns a GError until the end of the scope.
struct Error {
    GError* error = nullptr;
    ~Error() { g_clear_error(&error); }
    int32_t status() const { return statusOf(error); }
};

struct Attributes {
    explicit Attributes(const std::string& service, const std::string& account)
        : table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
        g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    GHashTable* table;
};

struct Value {
    explicit Value(const SecretBytes& data)
        : value(secret_value_new(reinterpret_cast<const gchar*>(data.data()), static_cast<gssize>(data.size()),
                                 "application/octet-stream")) {}
    ~Value() { secret_value_unref(value); }
    SecretValue* value;
};

// Whether the service runs on `bus`, starting it when the bus can, with a
// bound on the wait; answers at once when the bus has no such service at all.
bool serviceReachable(GDBusConnection* bus) {
    const auto ask = [&](const char* method, GVariant* args, const char* replyType, int timeoutMs) -> GVariant* {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           method, args, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, timeoutMs,
                                           nullptr, nullptr);
    };
    GVariant* owned = ask("NameHasOwner", g_variant_new("(s)", kBusName), "(b)", kCallTimeoutMs);
    if (!owned) return false;
    gboolean hasOwner = FALSE;
    g_variant_get(owned, "(b)", &hasOwner);
    g_variant_unref(owned);
    if (hasOwner) return true;
    GVariant* started = ask("StartServiceByName", g_variant_new("(su)", kBusName, 0u), "(u)", kActivationTimeoutMs);
    if (!started) return false;
    g_variant_unref(started);
    return true;
}

}  // namespace

// The items found, released at the end of the scope.
struct SecretServiceStore::Items {
    ~Items() { g_list_free_full(list, g_object_unref); }
    GList* list = nullptr;
    bool anyLocked() const {
        for (GList* l = list; l; l = l->next)
            if (secret_item_get_locked(SECRET_ITEM(l->data))) return true;
        return false;
    }
};

struct SecretServiceStore::Connection {
    SecretService* service = nullptr;
    ~Connection() { g_clear_object(&service); }

    // The items of the pair, locked ones included; nothing is unlocked.
    int32_t search(const std::string& serviceName, const std::string& account, Items& items) const {
        Attributes attributes(serviceName, account);
        Error e;
        items.list = secret_service_search_sync(service, &schema(), attributes.table, SECRET_SEARCH_ALL, nullptr,
                                                &e.error);
        return e.error ? e.status() : secret_status::kSuccess;
    }
};

SecretServiceStore::SecretServiceStore() = default;

SecretServiceStore::~SecretServiceStore() = default;

int32_t SecretServiceStore::connect() {
    if (connection_) return secret_status::kSuccess;
    // The presence check runs on a connection of its own, closed at once.
    {
        Error e;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &e.error);
        if (!address) return secret_status::kNoService;
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &e.error);
        g_free(address);
        if (!bus) return secret_status::kNoService;
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        const bool reachable = serviceReachable(bus);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        if (!reachable) return secret_status::kNoService;
    }
    auto c = std::make_unique<Connection>();
    Error e;
    // A service object of our own (not libsecret's shared one), which declines prompts.
    c->service = secret_service_open_sync(quiet_service_get_type(), nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr,
                                          &e.error);
    if (!c->service) return e.status();
    // The session bus closing is a failure of this store, not a reason to end the program.
    g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(c->service)), FALSE);
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(c->service), kCallTimeoutMs);
    connection_ = std::move(c);
    return secret_status::kSuccess;
}

int32_t SecretServiceStore::settle(int32_t status) {
    // A vanished service is looked for again at the next call.
    if (status == secret_status::kNoService) connection_.reset();
    return status;
}

int32_t SecretServiceStore::find(const std::string& service, const std::string& account, Items& items) {
    if (const int32_t s = connect(); s != secret_status::kSuccess) return settle(s);
    return settle(connection_->search(service, account, items));
}

SecretRead SecretServiceStore::read(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    const auto failed = [&](int32_t status) { return SecretRead{settle(status), std::nullopt}; };
    Items items;
    if (const int32_t s = find(service, account, items); s != secret_status::kSuccess) return failed(s);
    if (!items.list) return {secret_status::kItemNotFound, std::nullopt};
    SecretItem* item = nullptr;
    for (GList* l = items.list; l && !item; l = l->next)
        if (!secret_item_get_locked(SECRET_ITEM(l->data))) item = SECRET_ITEM(l->data);
    if (!item) return failed(secret_status::kLocked);
    Error e;
    if (!secret_item_load_secret_sync(item, nullptr, &e.error)) return failed(e.status());
    SecretValue* value = secret_item_get_secret(item);
    if (!value) return {secret_status::kSuccess, std::nullopt};
    gsize length = 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(secret_value_get(value, &length));
    SecretRead result{secret_status::kSuccess, SecretBytes(data, data + length)};
    secret_value_unref(value);
    return result;
}

int32_t SecretServiceStore::write(const std::string& service, const std::string& account, const SecretBytes& data) {
    std::lock_guard lock(mutex_);
    Items items;
    if (const int32_t s = find(service, account, items); s != secret_status::kSuccess) return s;
    Value value(data);
    Error e;
    if (items.list) {
        if (items.anyLocked()) return secret_status::kLocked;
        for (GList* l = items.list; l; l = l->next)
            if (!secret_item_set_secret_sync(SECRET_ITEM(l->data), value.value, nullptr, &e.error))
                return settle(e.status());
        return secret_status::kSuccess;
    }
    SecretCollection* collection = secret_collection_for_alias_sync(
        connection_->service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &e.error);
    if (e.error) return settle(e.status());
    // No default keyring: making one would ask the user for a password.
    if (!collection) return secret_status::kFailed;
    int32_t status = secret_status::kSuccess;
    if (secret_collection_get_locked(collection)) {
        status = secret_status::kLocked;
    } else {
        Attributes attributes(service, account);
        const std::string label = service + " " + account;
        SecretItem* item = secret_item_create_sync(collection, &schema(), attributes.table, label.c_str(),
                                                   value.value, SECRET_ITEM_CREATE_NONE, nullptr, &e.error);
        if (item) g_object_unref(item);
        else status = settle(e.status());
    }
    g_object_unref(collection);
    return status;
}

int32_t SecretServiceStore::remove(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    Items items;
    if (const int32_t s = find(service, account, items); s != secret_status::kSuccess) return s;
    if (items.anyLocked()) return secret_status::kLocked;
    Error e;
    for (GList* l = items.list; l; l = l->next) {
        if (!secret_item_delete_sync(SECRET_ITEM(l->data), nullptr, &e.error)) {
            const int32_t s = e.status();
            if (s != secret_status::kItemNotFound) return settle(s);
            g_clear_error(&e.error);
        }
    }
    return secret_status::kSuccess;
}

}  // namespace quenby::platform
