#pragma once
// Shared set-up of the online tests: the deployment settings pointed at a local service, and a way to
// wait for a client.
#include "core/settings.h"
#include "support/local_service_server.h"
#include "support/test_support.h"

#include <QApplication>
#include <QMap>
#include <QMessageBox>
#include <QTimer>
#include <QVariant>

namespace test_support {

constexpr const char* kOnlineKey = "0123456789abcdef";
constexpr const char* kOnlineIv = "fedcba9876543210";
constexpr const char* kOnlineMark = "mark2026";

// Every service of the site: the paths, key, IV and mark; the site itself only when given.
inline void configure_online(const QString& site)
{
    Settings settings;
    settings.beginGroup("online");
    settings.setValue("site", site);
    settings.setValue("gallery_config_path", "/gallery.cfg");
    settings.setValue("feedback_path", "/feedback");
    settings.setValue("update_base_path", "/updates");
    settings.setValue("update_check_path", "/check-update");
    settings.setValue("upgrade_check_path", "/check-upgrade");
    settings.setValue("languages_base_path", "/languages");
    settings.setValue("languages_list_path", "/list");
    settings.setValue("service_key", kOnlineKey);
    settings.setValue("service_iv", kOnlineIv);
    settings.setValue("version_mark", kOnlineMark);
    settings.endGroup();
    settings.sync();
}

// Every stored setting, for "nothing changed" checks.
inline QMap<QString, QVariant> settings_snapshot()
{
    Settings settings;
    QMap<QString, QVariant> all;
    for (const QString& key : settings.allKeys())
        all.insert(key, settings.QSettings::value(key));
    return all;
}

// Closes every message box that the program opens itself (the language manager's notice), keeping its
// text.
struct ModalBoxCloser {
    ModalBoxCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                box->accept();
            }
        });
        timer.start(50);
    }
    QTimer timer;
    QStringList texts;
};

} // namespace test_support
