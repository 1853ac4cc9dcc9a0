#pragma once

#include "model/colors/color_set.h"
#include "qt/widgets/list_model_drop_sort.h"

#include <QSize>
#include <QString>
#include <QTimer>
#include <QVector>

#include <map>

// The list of all colour sets: one row per palette file of the "Colors" folder, in the order the user
// arranged, kept in the settings. Adding, renaming and removing act on the files at once; changed colours
// are written back when the current set changes, at destruction, and at the latest kSaveDelayMs after the
// change, so a crash cannot lose a session of colour work.
class ColorSetListModel : public ListModelDropSort {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 30000;

    struct Data {
        ColorSet colorSet;
        QString fileName;
    };

    explicit ColorSetListModel(QObject* parent = nullptr);
    // Over another folder (tests, tools); an empty path lists nothing and writes nothing.
    ColorSetListModel(const QString& folderPath, QObject* parent);
    ~ColorSetListModel() override;

    static QString GetColorsFolderPath();
    bool LoadColorSetFile(const QString& path, ColorSet& colorSet) const;
    bool SaveColorSetFile(const ColorSet& colorSet, const QString& path) const;

    void SetIconSize(const QSize& size) { iconSize = size; }
    ColorSet& GetColorSet(int row);
    const ColorSet& GetColorSet(int row) const;
    QString GetFileName(int row) const;
    void SetColorSetColors(const QVector<ColorEntry>& colors, const QModelIndex& index);
    int InsertColorSet(const ColorSet& colorSet);
    void SaveModified();
    // The order under "palettes" of group "palette": file names in display order.
    void WriteStoredOrder() const;
    const QString& GetFolderPath() const { return folderPath; }
    void SetSaveDelay(int milliseconds) { mSaveTimer.setInterval(milliseconds); }

    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QString GetDefaultItemName() const override;

    static constexpr int nameRole = Qt::UserRole;
    static constexpr int colorsRole = Qt::UserRole + 2;
    static constexpr int colorNamesRole = Qt::UserRole + 3;

    QSize iconSize{40, 40};

private:
    void Load();
    void LoadFiles(const QStringList& storedOrder);
    Data& GetData(int row);
    QString CreateColorSetFile(const ColorSet& colorSet);
    int AddColorSet(const ColorSet& colorSet);
    bool SaveColorSet(int row);

    std::map<int, Data> colorSets;
    QString folderPath;
    QTimer mSaveTimer;
};
