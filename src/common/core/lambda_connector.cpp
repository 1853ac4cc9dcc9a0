/*
 * Forwards a signal to a stored function through a slot of matching argument type. Each
 * constructor picks the parent by thread, stores the function and then connects; the result is
 * kept in connected. From then on the signal drives trigger, which calls the function.
 */
#include "core/lambda_connector.h"

#include <QThread>

namespace {

// Qt does not allow a parent that lives in another thread, so such a sender gives null here, as
// does a null sender.
QObject* connector_parent(QObject* sender)
{
    return sender && sender->thread() == QThread::currentThread() ? sender : nullptr;
}

// Connects sender's signal to the connector's slot; a parentless connector goes when its sender goes,
// since nothing else would ever free it.
bool connect_connector(QObject* sender, const char* signal, QObject* connector, const char* slot)
{
    if (!sender || !signal)
        return false;
    // The signature is matched at run time, so a misspelt signal gives false rather than a build
    // error. A signal emitted outside the connector's thread is queued to that thread.
    const bool ok = bool(QObject::connect(sender, signal, connector, slot, Qt::AutoConnection));
    if (!connector->parent())
        QObject::connect(sender, &QObject::destroyed, connector, &QObject::deleteLater);
    return ok;
}

} // namespace

LambdaConnectorHelper::LambdaConnectorHelper(QObject* sender, const char* signal_, std::function<void()> cb)
    : QObject(connector_parent(sender)), signal(signal_), callback(std::move(cb))
{
    // Connected last, when the callback is already in place for the first signal. This slot takes
    // no argument, so signals with arguments fit it too.
    connected = connect_connector(sender, signal_, this, SLOT(trigger()));
}

LambdaConnectorHelper::~LambdaConnectorHelper() = default;

void LambdaConnectorHelper::trigger()
{
    // The callback must not be empty: calling an empty std::function throws.
    callback();
}

LambdaConnectorHelperInt::LambdaConnectorHelperInt(QObject* sender, const char* signal_,
                                                   std::function<void(int)> cb)
    : QObject(connector_parent(sender)), signal(signal_), callback(std::move(cb))
{
    // The signal must supply an int first; one without arguments does not connect.
    connected = connect_connector(sender, signal_, this, SLOT(trigger(int)));
}

LambdaConnectorHelperInt::~LambdaConnectorHelperInt() = default;

void LambdaConnectorHelperInt::trigger(int value)
{
    callback(value);
}

LambdaConnectorHelperBool::LambdaConnectorHelperBool(QObject* sender, const char* signal_,
                                                     std::function<void(bool)> cb)
    : QObject(connector_parent(sender)), signal(signal_), callback(std::move(cb))
{
    connected = connect_connector(sender, signal_, this, SLOT(trigger(bool)));
}

LambdaConnectorHelperBool::~LambdaConnectorHelperBool() = default;

void LambdaConnectorHelperBool::trigger(bool value)
{
    callback(value);
}

LambdaConnectorHelperDouble::LambdaConnectorHelperDouble(QObject* sender, const char* signal_,
                                                         std::function<void(double)> cb)
    : QObject(connector_parent(sender)), signal(signal_), callback(std::move(cb))
{
    connected = connect_connector(sender, signal_, this, SLOT(trigger(double)));
}

LambdaConnectorHelperDouble::~LambdaConnectorHelperDouble() = default;

void LambdaConnectorHelperDouble::trigger(double value)
{
    callback(value);
}
