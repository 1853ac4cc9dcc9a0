#include "qt/online/gallery_account.h"

#include "core/online_service_settings.h"
#include "core/settings.h"

namespace {

std::unique_ptr<CredentialStore>& gallery_account_store()
{
    static std::unique_ptr<CredentialStore> store = std::make_unique<MemoryCredentialStore>();
    return store;
}

} // namespace

CredentialStore& credential_store()
{
    return *gallery_account_store();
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
    if (!legacy.isEmpty() && credential_store().Write(legacy))
        settings.remove("password");
    settings.endGroup();
    return legacy;
}

void GalleryAccount::StorePassword(const QString& password)
{
    credential_store().Write(password);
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
