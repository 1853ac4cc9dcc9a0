#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Connectors: Qt objects that connect a sender's signal, named by its signature text such as
// SIGNAL(valueChanged(int)), to a stored function. A connector made in the sender's thread is the
// sender's child; one made in another thread has no parent and is deleted (later, in its own thread)
// when the sender is destroyed.
class LambdaConnectorHelper : public QObject {
    Q_OBJECT
public:
    LambdaConnectorHelper(QObject* sender, const char* signal, std::function<void()> callback);
    ~LambdaConnectorHelper() override;

    bool IsConnected() const { return connected; }

public slots:
    void trigger();

private:
    bool connected = false;
    QString signal;
    std::function<void()> callback;
};

class LambdaConnectorHelperInt : public QObject {
    Q_OBJECT
public:
    LambdaConnectorHelperInt(QObject* sender, const char* signal, std::function<void(int)> callback);
    ~LambdaConnectorHelperInt() override;

    bool IsConnected() const { return connected; }

public slots:
    void trigger(int value);

private:
    bool connected = false;
    QString signal;
    std::function<void(int)> callback;
};

class LambdaConnectorHelperBool : public QObject {
    Q_OBJECT
public:
    LambdaConnectorHelperBool(QObject* sender, const char* signal, std::function<void(bool)> callback);
    ~LambdaConnectorHelperBool() override;

    bool IsConnected() const { return connected; }

public slots:
    void trigger(bool value);

private:
    bool connected = false;
    QString signal;
    std::function<void(bool)> callback;
};

class LambdaConnectorHelperDouble : public QObject {
    Q_OBJECT
public:
    LambdaConnectorHelperDouble(QObject* sender, const char* signal, std::function<void(double)> callback);
    ~LambdaConnectorHelperDouble() override;

    bool IsConnected() const { return connected; }

public slots:
    void trigger(double value);

private:
    bool connected = false;
    QString signal;
    std::function<void(double)> callback;
};
