#pragma once

#include "model/colors/color_set.h"

#include <QAbstractListModel>
#include <QColor>
#include <QString>

#include <vector>

// The list of colour swatches behind a colours view: never two equal colours (colors_equal), rows in
// colour order or newest first, each shown as a square pixmap and a name. A model tied to a colour-set
// file writes it after every added or removed colour and when it is destroyed.
class ColorsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Order { ColorOrder = 0, NewestFirst = 1 };
    // The outcome of the colour order.
    enum class Compare { Same, Before, NotBefore };

    explicit ColorsModel(QObject* parent = nullptr);
    ~ColorsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Init() {}
    virtual int AddColor(const QColor& color);
    virtual int InsertColor(const ColorEntry& entry);
    virtual void RemoveColor(int row);

    const QColor& GetColor(int row) const { return entries[std::size_t(row)].color; }
    const ColorEntry& GetEntry(int row) const { return entries[std::size_t(row)]; }
    const std::vector<ColorEntry>& GetEntries() const { return entries; }
    int FindColor(const QColor& color) const;
    bool HasColor(const QColor& color) const { return FindColor(color) >= 0; }
    int GetNextId() const;
    void Clear();
    void Reset();
    void InsertColors(const std::vector<ColorEntry>& list);
    // Replaces the list by up to count random opaque colours (equal draws are skipped).
    void GenerateRandomColors(int count);
    void SortById();
    void SortByColor();

    // Reads a colour-set text file (UTF-8, one "#rrggbb\tname" line per colour). Throws std::runtime_error
    // "Can not open file '<path>'" when it cannot be opened; the rows stay as they were then. With remember
    // the model is tied to the file, but only when it was read or does not exist yet: a file that exists
    // and cannot be read is never overwritten.
    void LoadFromFile(const QString& path, bool remember);
    // Writes the entries in ascending id order through a temporary file; throws std::runtime_error
    // "Can not open file '<path>' for writing" when that fails, the old file kept.
    void SaveToFile(const QString& path) const;
    const QString& GetFilePath() const { return filePath; }

    int InsertSorted(const ColorEntry& entry);
    int InsertAtTop(const ColorEntry& entry);
    int InsertAt(const ColorEntry& entry, int row);
    static Compare CompareColors(const QColor& a, const QColor& b);

    int pixmapSize = 14;
    int orderMode = ColorOrder;
    bool editable = false;
    bool announceChanges = true;

protected:
    // Writes the tied file after a change; a failure is one "WARNING: " line, the rows are kept.
    void SaveTiedFile() const;
    void RemoveRowOnly(int row);

private:
    std::vector<ColorEntry> entries;
    QString filePath;
};

// The colours of the current colour set: tells its owner when the user changed them.
class ColorsModelPalette : public ColorsModel {
    Q_OBJECT
public:
    explicit ColorsModelPalette(QObject* parent = nullptr) : ColorsModel(parent) {}
    int InsertColor(const ColorEntry& entry) override;
    void RemoveColor(int row) override;

signals:
    void ColorsChanged();
};

// The colours used most recently, newest first, at most kMaxEntries.
class ColorsModelRecent : public ColorsModel {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 200;
    explicit ColorsModelRecent(QObject* parent = nullptr);
    int AddColor(const QColor& color) override;
};
