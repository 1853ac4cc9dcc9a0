#include "qt/online/gallery_account.h"

#include "core/online_service_settings.h"
#include "core/settings.h"

namespace {

std::unique_ptr<CredentialStore>& gallery_account_store()
{
    static std::unique_ptr<CredentialStore> store;
    return store;
}

} // namespace

CredentialStore& credential_store()
{
    std::unique_ptr<CredentialStore>& store = gallery_account_store();
    if (!store)
        store = open_platform_credential_store();
    return *store;
}

std::unique_ptr<CredentialStore> set_credential_store(std::unique_ptr<CredentialStore> store)
{
    std::unique_ptr<CredentialStore> previous = std::move(gallery_account_store());
    gallery_account_store() = store ? std::move(store) : std::make_unique<MemoryCredentialStore>();
    return previous;
}

QString GalleryAccount::ReadPassword()
{
    const QString stored = credential_store().Read();
    if (!stored.isEmpty())
        return stored;
    Settings settings;
    settings.beginGroup("gallery");
    const QString legacy = settings.value("password", QString()).toString();
    // Without a persistent store the old key stays: moving it would lose the password at the next start.
    if (!legacy.isEmpty() && credential_store().IsPersistent() && credential_store().Write(legacy))
        settings.remove("password");
    settings.endGroup();
    return legacy;
}

void GalleryAccount::StorePassword(const QString& password)
{
    if (!credential_store().Write(password)) {
        // An older entry would come back at the next start.
        credential_store().Remove();
        set_credential_store(nullptr);
        credential_store().Write(password);
    }
    Settings settings;
    settings.beginGroup("gallery");
    settings.remove("password");
    settings.endGroup();
}

bool GalleryAccount::IsComplete()
{
    Settings settings;
    settings.beginGroup("gallery");
    const QString author = settings.value("author", QString()).toString();
    const QString email = settings.value("email", QString()).toString();
    settings.endGroup();
    return !author.isEmpty() && !email.isEmpty() && !ReadPassword().isEmpty();
}
