#pragma once
// The dialog the main window can keep for a part of the program that this version does not have, and the
// online services' dialogs, which live in qt/online. Each is the long-lived object the window builds once
// and shows on its command; shown, it says that the part is not there, so that no command silently does
// nothing.

#include "qt/online/dialog_feedback.h"
#include "qt/online/dialog_publish.h"
#include "qt/online/dialog_publish_preferences.h"
#include "qt/online/dialog_update_checker.h"

#include <QDialog>
#include <QString>

class PainterQtInterface;
class QWidget;

// A modal box with a title, one sentence that the feature is missing, and Close. Closing rejects: none
// of these dialogs is ever accepted, so nothing acts on a result that was never chosen.
class UnavailableFeatureDialog : public QDialog {
    Q_OBJECT

public:
    UnavailableFeatureDialog(const QString& objectName, const QString& title, QWidget* parent);

    // The sentence shown; the same for every such dialog but for the title.
    static QString UnavailableText();
};
