#pragma once
// The dialogs the main window keeps for parts of the program that this version does not have yet: the
// online services (publishing, feedback, update notices) and the polygon filler. Each is the
// long-lived object the window builds once and shows on its command; shown, it says that the part is not
// there, so that no command silently does nothing.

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

class DialogPublish : public UnavailableFeatureDialog {
    Q_OBJECT
public:
    DialogPublish(PainterQtInterface* painter, QWidget* parent);
    PainterQtInterface* GetPainter() const { return mpPainter; }

private:
    PainterQtInterface* mpPainter = nullptr;
};

class DialogPublishPreferences : public UnavailableFeatureDialog {
    Q_OBJECT
public:
    explicit DialogPublishPreferences(QWidget* parent);
};

class DialogFeedback : public UnavailableFeatureDialog {
    Q_OBJECT
public:
    explicit DialogFeedback(QWidget* parent);
};

class DialogPolygonFiller : public UnavailableFeatureDialog {
    Q_OBJECT
public:
    explicit DialogPolygonFiller(QWidget* parent);
};

// The update notice. No update service is reachable from this version: Check asks nobody, so no notice
// ever arrives and the Help menu never gains an update entry.
class DialogUpdateChecker : public UnavailableFeatureDialog {
    Q_OBJECT
public:
    explicit DialogUpdateChecker(QWidget* parent);
    void Check() {}
};
