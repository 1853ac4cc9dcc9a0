#pragma once

#include <QString>

#include <memory>

// Keeps the gallery account's password. The platform's protected store when there is one; else the
// process memory, for this run only (the account dialog then asks again at the next start). Never the
// settings file.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual QString Read() const = 0;
    virtual bool Write(const QString& password) = 0;
    virtual void Remove() = 0;
    // False for the memory store: the password will be asked again at the next start.
    virtual bool IsPersistent() const = 0;
};

class MemoryCredentialStore : public CredentialStore {
public:
    QString Read() const override { return mPassword; }
    bool Write(const QString& password) override
    {
        mPassword = password;
        return true;
    }
    void Remove() override { mPassword.clear(); }
    bool IsPersistent() const override { return false; }

private:
    QString mPassword;
};

// The store the program uses; replacing it returns the previous one (tests).
CredentialStore& credential_store();
std::unique_ptr<CredentialStore> set_credential_store(std::unique_ptr<CredentialStore> store);

// The gallery account of the settings group "gallery".
struct GalleryAccount {
    // The protected entry; a "password" key of earlier versions moves into the store at the first read
    // and leaves the settings file.
    static QString ReadPassword();
    static void StorePassword(const QString& password);
    // "author", the e-mail and the password all given.
    static bool IsComplete();
};
