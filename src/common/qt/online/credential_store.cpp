#include "qt/online/credential_store.h"

#include "core/dbg.h"

// GLib's headers name a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

// One entry, found by its attribute; the schema name keeps it apart from other programs' entries.
const SecretSchema* gallery_schema()
{
    static const SecretSchema schema = {
        "org.tavrine.GalleryAccount",
        SECRET_SCHEMA_NONE,
        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

constexpr const char* kAccount = "gallery";

struct ErrorHolder {
    ~ErrorHolder() { g_clear_error(&error); }
    GError* error = nullptr;
};

class SecretServiceCredentialStore : public CredentialStore {
public:
    QString Read() const override
    {
        ErrorHolder holder;
        gchar* secret = secret_password_lookup_sync(gallery_schema(), nullptr, &holder.error, "account",
                                                    kAccount, nullptr);
        if (!secret)
            return QString();
        const QString text = QString::fromUtf8(secret);
        secret_password_free(secret);
        return text;
    }

    bool Write(const QString& secret) override
    {
        ErrorHolder holder;
        const QByteArray utf8 = secret.toUtf8();
        const bool stored = secret_password_store_sync(gallery_schema(), SECRET_COLLECTION_DEFAULT,
                                                       "Tavrine gallery account", utf8.constData(), nullptr,
                                                       &holder.error, "account", kAccount, nullptr);
        // GLib's text names the failure, never the secret.
        if (!stored)
            print_warning(std::string("The keyring did not keep the gallery password: ") +
                          (holder.error ? holder.error->message : "no reason given"));
        return stored;
    }

    void Remove() override
    {
        ErrorHolder holder;
        secret_password_clear_sync(gallery_schema(), nullptr, &holder.error, "account", kAccount, nullptr);
    }

    bool IsPersistent() const override { return true; }
};

} // namespace

std::unique_ptr<CredentialStore> open_secret_service_store()
{
    ErrorHolder holder;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &holder.error);
    if (!bus)
        return nullptr;
    // GLib ends the process when the session bus goes away; a painting program keeps running and
    // merely loses its keyring.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    // Made here, the service object follows its name on the bus from the GUI thread's own event loop (a
    // keyring started or restarted later is found). Made by the first lookup instead, it would listen
    // only during that call. libsecret keeps it for the rest of the run.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &holder.error);
    if (!service)
        return nullptr;
    g_object_unref(service);
    // A search answers only when a Secret Service owns its name on the bus (or the bus starts one).
    gchar* secret =
        secret_password_lookup_sync(gallery_schema(), nullptr, &holder.error, "account", kAccount, nullptr);
    secret_password_free(secret);
    if (holder.error)
        return nullptr;
    return std::make_unique<SecretServiceCredentialStore>();
}

std::unique_ptr<CredentialStore> open_platform_credential_store()
{
    std::unique_ptr<CredentialStore> store = open_secret_service_store();
    if (!store)
        store = std::make_unique<MemoryCredentialStore>();
    return store;
}
