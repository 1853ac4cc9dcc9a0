#pragma once

#include <QString>

#include <memory>

// Keeps one secret of the current user: the gallery account's password. The platform's protected store
// when one answers; else the process memory, for this run only. Never a file of ours.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored secret, or the empty text when there is none (or the store cannot be reached).
    virtual QString Read() const = 0;
    // False when the store refused the secret; then nothing is kept.
    virtual bool Write(const QString& secret) = 0;
    virtual void Remove() = 0;
    // False for the memory store: the secret will be asked again at the next start.
    virtual bool IsPersistent() const = 0;
};

class MemoryCredentialStore : public CredentialStore {
public:
    QString Read() const override { return mSecret; }
    bool Write(const QString& secret) override
    {
        mSecret = secret;
        return true;
    }
    void Remove() override { mSecret.clear(); }
    bool IsPersistent() const override { return false; }

private:
    QString mSecret;
};

// The gallery account's entry in the freedesktop Secret Service of the user's session (a keyring daemon
// reached over the D-Bus session bus), or nullptr when no session bus or no Secret Service answers.
std::unique_ptr<CredentialStore> open_secret_service_store();

// The Secret Service store when it answers, else a memory store.
std::unique_ptr<CredentialStore> open_platform_credential_store();
