/*
 * Puts together a text of name=value lines from the application's data, the machine and the GL
 * renderer's name. The renderer is the one piece of state kept here: it is set separately,
 * possibly from another thread, and stays empty until then.
 */
#include "qt/startup/program_report.h"

#include "core/application_info.h"
#include "core/core_utils.h"
#include "core/memory_status.h"
#include "core/online_service_settings.h"

#include <QMutex>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>

namespace {

QMutex& program_report_mutex()
{
    static QMutex mutex;
    return mutex;
}

// Returns a reference to the shared string, so the caller must hold program_report_mutex while
// using it.
QString& program_report_renderer()
{
    static QString renderer;
    return renderer;
}

} // namespace

void set_program_report_gl_renderer(const QString& renderer)
{
    QMutexLocker lock(&program_report_mutex());
    program_report_renderer() = renderer;
}

QString build_program_report()
{
    const ApplicationInfoBase& info = detail::ApplicationInfo::Instance();
    QString renderer;
    {
        // Copied in a block of its own, which releases the lock before the other values are
        // gathered.
        QMutexLocker lock(&program_report_mutex());
        renderer = program_report_renderer();
    }
    // Values and names are paired by position. A new value needs a fallback name at the same
    // place, or the loop would read past the end of kFallbackNames.
    const QString values[] = {
        QString::number(info.GetVersionNumber()),
        info.GetVersionText(),
        info.IsMediaReviewVersion() ? "1" : "0",
        info.GetBuildFlag() ? "1" : "0",
        info.GetVariant(),
        QString::fromLatin1(qVersion()),
        QSysInfo::currentCpuArchitecture() + " " + QString::number(QThread::idealThreadCount()),
        QString::number(get_total_physical_memory() / (1024 * 1024)),
        platform_to_string(info.GetPlatform()),
        store_to_string(info.GetDistributionStore()),
        renderer,
    };
    static const char* const kFallbackNames[] = {"version",  "version_text", "review", "build",
                                                 "variant",  "qt",           "cpu",    "memory_mb",
                                                 "platform", "store",        "gl"};
    const QStringList names = OnlineServiceSettings::ReportFieldNames();
    QString report;
    QTextStream stream(&report);
    for (int i = 0; i < int(std::size(values)); ++i) {
        // value(i) gives an empty string past the end of the list, so a list that is too short
        // falls back just as an empty name does.
        const QString name =
            names.value(i).isEmpty() ? QString::fromLatin1(kFallbackNames[i]) : names.value(i);
        // A value never breaks the record's lines.
        QString value = values[i];
        value.replace('\n', ' ');
        stream << name << "=" << value << "\n";
    }
    stream.flush();
    return report;
}
