#pragma once

#include <QAbstractListModel>
#include <QDir>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class Gradient;

// The list of a gradient library folder: one PNG file per gradient, whose image is the preview and whose
// comment carries the gradient. Each row keeps the path of its own file, so removing a row deletes that
// file and no other. Gradients saved by the user are numbered from kFirstUserNumber, above the numbers the
// program ships, so an update of the shipped gradients never overwrites them.
class GradientsModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kFirstUserNumber = 10001;

    GradientsModel(const QDir& folder, QObject* parent = nullptr);
    ~GradientsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Appends a copy; with save it is first written as the next numbered file and takes that file's base
    // name as its name. Throws std::runtime_error ("Failed to save gradient to file", "Failed to save
    // gradient metadata to file") when saving fails: then no row is added and no file is left.
    Gradient* AddGradient(const Gradient& gradient, bool save);
    void RemoveGradient(int row);
    const Gradient* GetGradient(int row) const;
    QString GetFilePath(int row) const;

    // The next free "%05d.png" name: one above the highest number present, at least kFirstUserNumber.
    QString GetNextFileName();

    QSize iconSize{10, 10};

private:
    struct Row {
        std::unique_ptr<Gradient> gradient;
        QString path;
    };
    void LoadGradients();
    void AppendRow(const Gradient& gradient, const QString& path);

    QDir mFolder;
    std::vector<Row> mRows;
};
