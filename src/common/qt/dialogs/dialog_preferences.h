#pragma once

#include <QDialog>
#include <QWidget>

class ListWidgetOneColumn;
class PainterQtInterface;
class QAbstractButton;
class QDialogButtonBox;
class QFrame;
class QHBoxLayout;
class QIcon;
class QStackedWidget;

// The base of every preferences page: it fills itself from the settings file in Load and writes its group
// in Save. The dialog calls Load and then Refresh before each opening, so that no page keeps edits a
// Cancel threw away; Refresh adds what the running program holds beyond the file.
class DialogPreferencesPageInterface : public QWidget {
    Q_OBJECT
public:
    explicit DialogPreferencesPageInterface(QWidget* parent);
    ~DialogPreferencesPageInterface() override;

    PainterQtInterface* mpPainter = nullptr;

signals:
    void accept();
    void cancel();

public slots:
    virtual void Load() = 0;
    virtual void Save() = 0;
    virtual void Refresh() {}
};

// The Preferences dialog: the pages as icon rows on the left, the chosen page beside them, OK and Cancel.
// OK saves every page and then emits accepted(); Cancel and Esc save nothing, and the next opening shows
// every page as stored. Keys captured by a page's own field (the Keyboard page's) are that field's.
class DialogPreferences : public QDialog {
    Q_OBJECT
public:
    explicit DialogPreferences(QWidget* parent);
    ~DialogPreferences() override;

    // Hands the painter to the dialog and its pages; the pages load once the painter's main loop runs.
    void SetPainter(PainterQtInterface* painter);
    void AddPage(int index, QWidget* page, const QIcon& icon, const QString& label);
    void LoadPages();
    DialogPreferencesPageInterface* GetPage(int index) const;
    int GetPageCount() const;
    ListWidgetOneColumn* GetContents() const { return contents; }
    QStackedWidget* GetPages() const { return pages; }
    QDialogButtonBox* GetButtonBox() const { return buttonBox; }

public slots:
    int exec() override;
    void on_contents_currentRowChanged(int row);
    void on_buttonBox_clicked(QAbstractButton* button);
    // What OK does: every page saves, in page order, then the dialog accepts.
    void SaveAndAccept();

private:
    void OnDpiChanged(int oldDpi, int newDpi);

    QHBoxLayout* horizontalLayout_2 = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    ListWidgetOneColumn* contents = nullptr;
    QStackedWidget* pages = nullptr;
    QFrame* line = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    PainterQtInterface* mpPainter = nullptr;
};
