#include "core/file_utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegExp>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <map>
#include <set>

float variant_to_float(const QVariant& value, float default_value)
{
    bool ok = false;
    const float result = value.toFloat(&ok);
    return ok ? result : default_value;
}

int variant_to_int(const QVariant& value, int default_value)
{
    bool ok = false;
    const int result = value.toInt(&ok);
    return ok ? result : default_value;
}

float string_to_float(const QString& text, float default_value)
{
    bool ok = false;
    const float result = text.toFloat(&ok);
    return ok ? result : default_value;
}

int string_to_int(const QString& text, int default_value)
{
    bool ok = false;
    const int result = text.toInt(&ok, 10);
    return ok ? result : default_value;
}

bool string_to_bool(const QString& text, bool default_value)
{
    if (text == QLatin1String("1") || text.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text == QLatin1String("0") || text.compare(QLatin1String("f"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return default_value;
}

namespace {

QString rect_pattern(const QString& number)
{
    const QString comma = QStringLiteral("\\s*,\\s*");
    return QStringLiteral("\\[") + number + comma + number + comma + number + comma + number +
           QStringLiteral("\\]");
}

} // namespace

BoundingBox<int> string_to_rect(const QString& text)
{
    BoundingBox<int> box;
    QRegExp expression(rect_pattern(QStringLiteral("(\\d+)")), Qt::CaseSensitive);
    if (expression.indexIn(text) < 0)
        return box;
    const auto number = [&](int group, int fallback) {
        bool ok = false;
        const int v = expression.cap(group).toInt(&ok, 10);
        return ok ? v : fallback;
    };
    return BoundingBox<int>(number(1, 0), number(2, 0), number(3, -1), number(4, -1));
}

BoundingBox<float> string_to_rect_f(const QString& text)
{
    BoundingBox<float> box;
    QRegExp expression(rect_pattern(QStringLiteral("(\\d+(\\.\\d+)?)")), Qt::CaseSensitive);
    if (expression.indexIn(text) < 0)
        return box;
    const auto number = [&](int group, float fallback) {
        bool ok = false;
        const float v = expression.cap(group).toFloat(&ok);
        return ok ? v : fallback;
    };
    return BoundingBox<float>(number(1, 0), number(3, 0), number(5, -1), number(7, -1));
}

void strip_prefix_suffix(const QString& prefix, const QString& suffix, QString& text, int* cursor_position)
{
    int n = text.size();
    if (!prefix.isEmpty() && text.startsWith(prefix)) {
        const int start = prefix.size();
        n -= prefix.size();
        if (cursor_position)
            *cursor_position -= prefix.size();
        if (!suffix.isEmpty() && text.endsWith(suffix))
            n -= suffix.size();
        text = text.mid(start, n);
    } else if (!suffix.isEmpty() && text.endsWith(suffix)) {
        text = text.left(text.size() - suffix.size());
    }
    const int before = text.size();
    text = text.trimmed();
    if (cursor_position)
        *cursor_position -= before - text.size();
}

double normalize_angle(double angle)
{
    const double r = std::fmod(angle, 360.0);
    if (r > 180.0)
        return r - 360.0;
    if (r < -180.0)
        return r + 360.0;
    return r;
}

const std::string& qevent_type_name(int type)
{
    // Filled once by the first caller (static initialisation is thread-safe).
    static const std::map<int, std::string> table = {
        {0, "QEvent::None"},
        {1, "QEvent::Timer"},
        {2, "QEvent::MouseButtonPress"},
        {3, "QEvent::MouseButtonRelease"},
        {4, "QEvent::MouseButtonDblClick"},
        {5, "QEvent::MouseMove"},
        {6, "QEvent::KeyPress"},
        {7, "QEvent::KeyRelease"},
        {8, "QEvent::FocusIn"},
        {9, "QEvent::FocusOut"},
        {10, "QEvent::Enter"},
        {11, "QEvent::Leave"},
        {12, "QEvent::Paint"},
        {13, "QEvent::Move"},
        {14, "QEvent::Resize"},
        {17, "QEvent::Show"},
        {18, "QEvent::Hide"},
        {19, "QEvent::Close"},
        {21, "QEvent::ParentChange"},
        {24, "QEvent::WindowActivate"},
        {25, "QEvent::WindowDeactivate"},
        {26, "QEvent::ShowToParent"},
        {27, "QEvent::HideToParent"},
        {31, "QEvent::Wheel"},
        {33, "QEvent::WindowTitleChange"},
        {34, "QEvent::WindowIconChange"},
        {35, "QEvent::ApplicationWindowIconChange"},
        {36, "QEvent::ApplicationFontChange"},
        {37, "QEvent::ApplicationLayoutDirectionChange"},
        {38, "QEvent::ApplicationPaletteChange"},
        {39, "QEvent::PaletteChange"},
        {40, "QEvent::Clipboard"},
        {43, "QEvent::MetaCall"},
        {50, "QEvent::SockAct"},
        {51, "QEvent::ShortcutOverride"},
        {52, "QEvent::DeferredDelete"},
        {60, "QEvent::DragEnter"},
        {61, "QEvent::DragMove"},
        {62, "QEvent::DragLeave"},
        {63, "QEvent::Drop"},
        {68, "QEvent::ChildAdded"},
        {69, "QEvent::ChildPolished"},
        {70, "QEvent::ChildInserted"},
        {71, "QEvent::ChildRemoved"},
        {74, "QEvent::PolishRequest"},
        {75, "QEvent::Polish"},
        {76, "QEvent::LayoutRequest"},
        {77, "QEvent::UpdateRequest"},
        {78, "QEvent::UpdateLater"},
        {82, "QEvent::ContextMenu"},
        {83, "QEvent::InputMethod"},
        {86, "QEvent::AccessibilityPrepare"},
        {87, "QEvent::TabletMove"},
        {88, "QEvent::LocaleChange"},
        {89, "QEvent::LanguageChange"},
        {90, "QEvent::LayoutDirectionChange"},
        {92, "QEvent::TabletPress"},
        {93, "QEvent::TabletRelease"},
        {94, "QEvent::OkRequest"},
        {96, "QEvent::IconDrag"},
        {97, "QEvent::FontChange"},
        {98, "QEvent::EnabledChange"},
        {99, "QEvent::ActivationChange"},
        {100, "QEvent::StyleChange"},
        {101, "QEvent::IconTextChange"},
        {102, "QEvent::ModifiedChange"},
        {103, "QEvent::WindowBlocked"},
        {104, "QEvent::WindowUnblocked"},
        {105, "QEvent::WindowStateChange"},
        {109, "QEvent::MouseTrackingChange"},
        {110, "QEvent::ToolTip"},
        {111, "QEvent::WhatsThis"},
        {112, "QEvent::StatusTip"},
        {113, "QEvent::ActionChanged"},
        {114, "QEvent::ActionAdded"},
        {115, "QEvent::ActionRemoved"},
        {116, "QEvent::FileOpen"},
        {117, "QEvent::Shortcut"},
        {118, "QEvent::WhatsThisClicked"},
        {119, "QEvent::AccessibilityHelp"},
        {120, "QEvent::ToolBarChange"},
        {121, "QEvent::ApplicationActivate"},
        {122, "QEvent::ApplicationDeactivate"},
        {123, "QEvent::QueryWhatsThis"},
        {124, "QEvent::EnterWhatsThisMode"},
        {125, "QEvent::LeaveWhatsThisMode"},
        {126, "QEvent::ZOrderChange"},
        {127, "QEvent::HoverEnter"},
        {128, "QEvent::HoverLeave"},
        {129, "QEvent::HoverMove"},
        {130, "QEvent::AccessibilityDescription"},
        {131, "QEvent::ParentAboutToChange"},
        {132, "QEvent::WinEventAct"},
        {150, "QEvent::EnterEditFocus"},
        {151, "QEvent::LeaveEditFocus"},
        {153, "QEvent::MenubarUpdated"},
        {155, "QEvent::GraphicsSceneMouseMove"},
        {156, "QEvent::GraphicsSceneMousePress"},
        {157, "QEvent::GraphicsSceneMouseRelease"},
        {158, "QEvent::GraphicsSceneMouseDoubleClick"},
        {159, "QEvent::GraphicsSceneContextMenu"},
        {160, "QEvent::GraphicsSceneHoverEnter"},
        {161, "QEvent::GraphicsSceneHoverMove"},
        {162, "QEvent::GraphicsSceneHoverLeave"},
        {163, "QEvent::GraphicsSceneHelp"},
        {164, "QEvent::GraphicsSceneDragEnter"},
        {165, "QEvent::GraphicsSceneDragMove"},
        {166, "QEvent::GraphicsSceneDragLeave"},
        {167, "QEvent::GraphicsSceneDrop"},
        {168, "QEvent::GraphicsSceneWheel"},
        {169, "QEvent::KeyboardLayoutChange"},
        {170, "QEvent::DynamicPropertyChange"},
        {171, "QEvent::TabletEnterProximity"},
        {172, "QEvent::TabletLeaveProximity"},
        {173, "QEvent::NonClientAreaMouseMove"},
        {174, "QEvent::NonClientAreaMouseButtonPress"},
        {175, "QEvent::NonClientAreaMouseButtonRelease"},
        {176, "QEvent::NonClientAreaMouseButtonDblClick"},
        {177, "QEvent::MacSizeChange"},
        {178, "QEvent::ContentsRectChange"},
        {181, "QEvent::GraphicsSceneResize"},
        {182, "QEvent::GraphicsSceneMove"},
        {183, "QEvent::CursorChange"},
        {184, "QEvent::ToolTipChange"},
        {186, "QEvent::GrabMouse"},
        {187, "QEvent::UngrabMouse"},
        {188, "QEvent::GrabKeyboard"},
        {189, "QEvent::UngrabKeyboard"},
        {192, "QEvent::StateMachineSignal"},
        {193, "QEvent::StateMachineWrapped"},
        {194, "QEvent::TouchBegin"},
        {195, "QEvent::TouchUpdate"},
        {196, "QEvent::TouchEnd"},
        {198, "QEvent::Gesture"},
        {199, "QEvent::RequestSoftwareInputPanel"},
        {200, "QEvent::CloseSoftwareInputPanel"},
        {202, "QEvent::GestureOverride"},
        {203, "QEvent::WinIdChange"},
    };
    static const std::string none;
    const auto found = table.find(type);
    return found == table.end() ? none : found->second;
}

std::string hex_dump(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(bytes.size() * 3 + 16);
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        result += digits[b >> 4];
        result += digits[b & 15];
        result += ' ';
    }
    result += "(" + std::to_string(bytes.size()) + ")";
    return result;
}

QString hex_dump_latin1(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return QString::fromUtf8(hex_dump(std::string(bytes.constData(), std::size_t(bytes.size()))).c_str());
}

QString object_parent_chain(const QObject* object)
{
    QString result;
    QDebug stream(&result);
    stream.nospace().noquote();
    bool first = true;
    for (const QObject* o = object; o; o = o->parent()) {
        if (!first)
            stream << " <- ";
        stream << o;
        first = false;
    }
    return result;
}

namespace {

struct SplitName {
    QString base;
    int number = 0;
    bool matched = false;
};

SplitName split_name(const QString& name, const QRegularExpression& suffix)
{
    SplitName split;
    split.base = name;
    const QRegularExpressionMatch match = suffix.match(name);
    if (!match.hasMatch())
        return split;
    split.matched = true;
    split.base = name.left(match.capturedStart()) + name.mid(match.capturedEnd());
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    const QRegularExpressionMatch number = digits.match(match.captured());
    if (number.hasMatch()) {
        bool ok = false;
        const int value = number.captured().toInt(&ok, 10);
        split.number = ok ? value : 0;
    }
    return split;
}

} // namespace

QString make_unique_name(const QString& name, const QStringList& existing_names,
                         const QString& suffix_pattern, const QString& format, int first_number,
                         Qt::CaseSensitivity case_rule, const QString& excluded_name)
{
    QStringList names;
    for (const QString& entry : existing_names)
        if (excluded_name.isNull() || entry.compare(excluded_name, case_rule) != 0)
            names << entry;
    const QRegularExpression suffix(suffix_pattern);
    const SplitName own = split_name(name, suffix);
    bool equal = false;
    std::set<int> taken;
    for (const QString& entry : names) {
        if (entry.compare(name, case_rule) == 0)
            equal = true;
        const SplitName split = split_name(entry, suffix);
        if (split.matched && split.base.compare(own.base, case_rule) == 0)
            taken.insert(split.number);
    }
    if (!equal && !taken.count(own.number))
        return name;
    std::int64_t k = first_number;
    while (taken.count(int(k)) && k < INT_MAX)
        ++k;
    for (;;) {
        const QString candidate = format.arg(own.base).arg(k);
        bool clash = false;
        for (const QString& entry : names)
            if (entry.compare(candidate, case_rule) == 0) {
                clash = true;
                break;
            }
        if (!clash || k >= INT_MAX)
            return candidate;
        ++k;
    }
}

QString make_unique_file_name(const QString& name, const QStringList& existing_files,
                              const QString& suffix_pattern, const QString& format, int first_number,
                              const QString& extension, const QString& excluded_file)
{
    // A name ending in the extension loses all of it: an extension of two parts (".tavrine-brush.png")
    // is more than the last suffix.
    const auto base_of = [&extension](const QString& file) {
        const QString name = QFileInfo(file).fileName();
        if (!extension.isEmpty() && name.size() > extension.size() &&
            name.endsWith(extension, Qt::CaseInsensitive))
            return name.left(name.size() - extension.size());
        return QFileInfo(file).completeBaseName();
    };
    QStringList bases;
    for (const QString& file : existing_files)
        bases << base_of(file);
    const QString excluded = excluded_file.isEmpty() ? QString() : base_of(excluded_file);
    return make_unique_name(name, bases, suffix_pattern, format, first_number, Qt::CaseInsensitive,
                            excluded) +
           extension;
}

bool copy_directory(const QString& source, const QString& target, bool overwrite)
{
    const QString target_path = QFileInfo(target).absoluteFilePath();
    if (!QDir(target_path).exists() && !QDir().mkpath(target_path))
        return false;
    bool result = true;
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString from = source + QLatin1Char('/') + entry.fileName();
        const QString to = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            // A linked folder may lead back into the tree: it is not followed.
            if (entry.isSymLink())
                continue;
            if (!copy_directory(from, to, overwrite))
                result = false;
        } else if (entry.isFile()) {
            // A linked file could bring in any file of the system under the copy's name: not copied.
            if (entry.isSymLink())
                continue;
            if (QFileInfo::exists(to)) {
                if (!overwrite)
                    continue;
                QFile::remove(to);
            }
            if (!QFile::copy(from, to))
                result = false;
        }
    }
    return result;
}

QByteArray file_hash(const QString& path, QCryptographicHash::Algorithm algorithm)
{
    QCryptographicHash hash(algorithm);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        if (!hash.addData(&file))
            hash.reset();
        file.close();
    }
    return hash.result();
}

QString file_hash_hex(const QString& path, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(file_hash(path, algorithm).toHex());
}

QString read_text_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    return stream.readAll();
}

bool write_text_file(const QString& text, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream << text;
    stream.flush();
    return commit_save_file(file);
}

QString write_refusal(QSaveFile& file)
{
    const QString unnamed = QFile().errorString();
    if (file.error() != QFileDevice::NoError && !file.errorString().isEmpty() &&
        file.errorString() != unnamed)
        return file.errorString();
    // A write the disk cut short comes back short, with no error: the bytes that fitted were written and
    // the refusal of the rest was dropped. One more byte into the temporary file, which goes anyway, hears
    // it.
    if (file.isOpen() && file.handle() >= 0) {
        const char probe = 0;
        if (::write(file.handle(), &probe, 1) < 0)
            return qt_error_string(errno);
    }
    return QString();
}

namespace {

// The file's own reason, or a plain one when the system names none.
QString write_failure(QSaveFile& file)
{
    const QString reason = write_refusal(file);
    if (!reason.isEmpty())
        return reason;
    return QCoreApplication::translate("QObject", "The file could not be written completely.");
}

void set_error(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

bool commit_save_file(QSaveFile& file, QString* error)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        set_error(error, write_failure(file));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        set_error(error, write_failure(file));
        return false;
    }
    return true;
}

bool write_whole_file(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        set_error(error, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        set_error(error, write_failure(file));
        file.cancelWriting();
        return false;
    }
    return commit_save_file(file, error);
}

bool is_gui_thread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

QString platform_home_path()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}
QString platform_temp_path()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}
QString platform_resources_path()
{
    return QCoreApplication::applicationDirPath();
}
QString platform_application_path()
{
    return QCoreApplication::applicationDirPath();
}
