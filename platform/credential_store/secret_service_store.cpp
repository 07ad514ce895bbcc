/*
 * Turns each operation into one blocking libsecret call: connect() gets the service, attributes()
 * builds the key of the item, and the answer becomes a variant of the interface. GLib hands errors
 * back through a raw pointer, which goes into an ErrorPtr straight after the call so that every
 * return path frees it. The object's only state is the service name; the connection belongs to the
 * process.
 */
#include "platform/credential_store/secret_service_store.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace vrk::platform {
namespace {

// Items are found by the service and the entry's name; the schema name keeps
// them apart from other applications' items with the same attribute names.
const SecretSchema kSchema = {
    "ru.ostrel.vorna-mail.Credential",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    }};

// The deleters here and below need no null check, because unique_ptr does not call its deleter on
// a null pointer.
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;

struct HashUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashUnref>;

struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// Accepts null and then uses a general text. D-Bus and I/O errors set no_store, since they mean
// the service was not reached; a locked keyring did answer, so the flag stays false. The message
// is copied, so the error may be freed afterwards.
CredentialFailure describe(const GError* error) {
    const std::string detail = error ? error->message : "неизвестная ошибка";
    if (error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR))
        return {"служба секретов (Secret Service) недоступна — нужен запущенный gnome-keyring или другая служба "
                "секретов: " +
                    detail,
                true};
    // The domain is tested before the code, because GLib error codes are unique only within their
    // domain.
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return {"связка ключей заблокирована: " + detail};
    return {"служба секретов: " + detail};
}

// The process's shared connection; libsecret keeps it after the first call.
ServicePtr connect(ErrorPtr& error) {
    // GLib expects the error pointer to be null before a call that may set it.
    GError* raw = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    error.reset(raw);
    return ServicePtr(service);
}

// The null ends libsecret's variable argument list. The caller owns the table; used as a temporary
// in a call's arguments, it lives until that blocking call has returned.
AttributesPtr attributes(const std::string& service, const std::string& name) {
    return AttributesPtr(secret_attributes_build(&kSchema, "service", service.c_str(), "username", name.c_str(), nullptr));
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::string service) : service_(std::move(service)) {}

CredentialRead SecretServiceStore::read(const std::string& name) {
    ErrorPtr error;
    ServicePtr service = connect(error);
    if (!service) return describe(error.get());
    GError* raw = nullptr;
    ValuePtr value(secret_service_lookup_sync(service.get(), &kSchema, attributes(service_, name).get(), nullptr, &raw));
    error.reset(raw);
    // A null value can mean a failure or simply no such item, so the error is looked at first;
    // swapping the two checks would report an unreachable service as a missing entry.
    if (error) return describe(error.get());
    if (!value) return CredentialMissing{};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Built with the explicit length, so zero bytes inside a secret survive, and copied because
    // the value is released on return.
    return std::string(bytes, length);
}

std::optional<CredentialFailure> SecretServiceStore::write(const std::string& name, const std::string& secret) {
    ErrorPtr error;
    ServicePtr service = connect(error);
    if (!service) return describe(error.get());
    ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    // The label is what keyring managers show to people; lookups go by the attributes alone.
    // Storing with attributes that already match an item updates that item.
    const std::string label = "Ворна Кордант: " + name;
    GError* raw = nullptr;
    const gboolean stored = secret_service_store_sync(service.get(), &kSchema, attributes(service_, name).get(),
                                                      SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                                      &raw);
    error.reset(raw);
    if (!stored) return describe(error.get());
    return std::nullopt;
}

CredentialRemoval SecretServiceStore::remove(const std::string& name) {
    ErrorPtr error;
    ServicePtr service = connect(error);
    if (!service) return describe(error.get());
    GError* raw = nullptr;
    const gboolean removed =
        secret_service_clear_sync(service.get(), &kSchema, attributes(service_, name).get(), nullptr, &raw);
    error.reset(raw);
    // FALSE comes back both on an error and when nothing matched, so only the error tells the two
    // apart.
    if (error) return describe(error.get());
    if (!removed) return CredentialMissing{};
    return CredentialDeleted{};
}

// Acts on the whole process, so every SecretServiceStore connects anew afterwards.
void SecretServiceStore::release_connection() { secret_service_disconnect(); }

}  // namespace vrk::platform
