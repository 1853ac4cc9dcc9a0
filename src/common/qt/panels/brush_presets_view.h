#pragma once

#include <QByteArray>
#include <QListView>
#include <QPoint>
#include <QString>

class BrushPresetsModel;
class RemoteData;

// The older presets as icons with their names. A click reports the preset's row; preset files, pictures
// of web pages and web links dropped here become new presets. Only http and https addresses are
// fetched; a local file is read directly, and only from the drag's own list of files, never from a
// web page's markup. GUI thread only.
class BrushPresetsView : public QListView {
    Q_OBJECT
public:
    explicit BrushPresetsView(QWidget* parent = nullptr);
    ~BrushPresetsView() override;

    void SetModel(BrushPresetsModel* model);
    void Init() {}
    // The first selected row, or -1.
    int GetSelectedRow() const;
    // Downloaded bytes made into a new preset; false when they are no older-format preset (nothing is
    // added then). A preset that could not be saved is reported here and counts as taken.
    bool AddPresetFromData(const QString& url, const QByteArray& data);
    // The same operation under its other name, for callers that import a downloaded brush.
    bool ImportDownloadedBrush(const QString& url, const QByteArray& data)
    {
        return AddPresetFromData(url, data);
    }
    // The preset file at path, named after name (made into a display name), added and made current.
    bool AddPresetFile(const QString& path, const QString& name);

    RemoteData* GetRemoteData() const { return mRemoteData; }

signals:
    // The preset at row was clicked, or has just been added by a drop.
    void SelectionChanged(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool AcceptsDrag(const QDropEvent* event) const;
    void FetchAddress(const QString& address);
    void ReadDroppedFile(const QString& path, const QString& address);

    BrushPresetsModel* mModel = nullptr;
    QPoint mPressPos;
    RemoteData* mRemoteData = nullptr;
};
