#pragma once

#include "qt/online/credential_store.h"

#include <QString>

#include <memory>

// The store the program uses, opened at its first use (the Secret Service when it answers); replacing it
// returns the previous one (tests; nullptr gives a memory store).
CredentialStore& credential_store();
std::unique_ptr<CredentialStore> set_credential_store(std::unique_ptr<CredentialStore> store);

// The gallery account of the settings group "gallery".
struct GalleryAccount {
    // The protected entry; else the "password" key of earlier versions, which moves into a persistent
    // store at this read and leaves the settings file; else the empty text.
    static QString ReadPassword();
    // Into the store (for this run only when the platform's store refuses it); the "password" key of
    // earlier versions goes.
    static void StorePassword(const QString& password);
    // "author", the e-mail and the password all given.
    static bool IsComplete();
};
