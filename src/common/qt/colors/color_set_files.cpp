/*
 * Draws colour lists as swatch grids and stores them in PNG files whose text entries carry the
 * real data. Saving renders the picture, attaches the name and the colour lines, encodes
 * everything in memory and then writes the bytes. Loading goes by the text alone and never reads
 * colours back from the pixels.
 */
#include "qt/colors/color_set_files.h"

#include "core/file_utils.h"
#include "model/image/qimage_utils.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>

std::pair<int, int> fit_swatch_grid(const QSizeF& size, int count, double cellAspect)
{
    double best = 0.0;
    std::pair<int, int> grid(-1, -1);
    const double W = size.width(), H = size.height();
    for (int k = 1; k <= count; ++k) {
        // Columns are count / k rounded up, so the last row may be partly empty. For 5 square
        // cells in 200 x 100, one row gives size 40, two rows of three give 50 and three rows
        // 33.3, so the result is (3, 2).
        const int c = (count + k - 1) / k;
        double s = W / c;
        if (s * k * cellAspect > H)
            s = H / (k * cellAspect);
        // The strict comparison keeps the grid with fewer rows on a tie, and a zero-sized area
        // never replaces (-1, -1).
        if (s > best) {
            best = s;
            grid = {c, k};
        }
    }
    return grid;
}

QPixmap render_color_set_pixmap(const QVector<ColorEntry>& colors, const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    const int n = colors.size();
    if (n == 0 || size.isEmpty())
        return pixmap;
    const int W = size.width(), H = size.height();
    const auto [C, R] = fit_swatch_grid(QSizeF(W, H), n, 1.0);
    if (C < 1 || R < 1)
        return pixmap;
    // One pixel of each side is set aside for the transparent line at the left and top.
    double stepX = double(W - 1) / C;
    double stepY = double(H - 1) / R;
    if (n > 2)
        stepX = stepY = std::min(stepX, stepY);
    QPainter painter(&pixmap);
    for (int i = 0; i < n; ++i) {
        const int r = i / C + 1, c = i % C + 1;
        const int top = int((r - 1) * stepY + 1);
        int bottom = top + int(stepY) - 1;
        // Shrinks a swatch that would touch the next one. With 4 colours in 256 x 256 the step is
        // 127.5: the first swatch would span 1 to 127 and the second starts at 128, so the first
        // ends at 126.
        if (int(r * stepY + 1) == bottom + 1)
            --bottom;
        const int left = int((c - 1) * stepX + 1);
        int right = left + int(stepX) - 1;
        if (int(c * stepX + 1) == right + 1)
            --right;
        // Steps below two pixels can leave no room for a swatch, which is then skipped.
        if (right >= left && bottom >= top)
            painter.fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), colors[i].color);
    }
    return pixmap;
}

bool load_color_set_file(const QString& path, ColorSet& colorSet)
{
    const QFileInfo info(path);
    if (!info.exists() || !png_file_chunks_fit(path))
        return false;
    QImageReader reader(path);
    // The format is taken from the content, so the file's extension does not matter.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull() || !image.textKeys().contains(QStringLiteral("Colors")))
        return false;
    QString text = image.text(QStringLiteral("Colors"));
    QTextStream in(&text);
    QVector<ColorEntry> colors;
    while (!in.atEnd()) {
        ColorEntry entry;
        // Entries that cannot be read are dropped without failing the load. The loop ends only at
        // the end of the stream, so ReadFromStream has to consume input even when it returns
        // false.
        if (entry.ReadFromStream(in))
            colors.push_back(entry);
    }
    colorSet.SetName(info.completeBaseName());
    colorSet.SetColors(colors);
    return true;
}

bool save_color_set_file(const ColorSet& colorSet, const QString& path, QString* error)
{
    QString lines;
    {
        QTextStream out(&lines);
        for (const ColorEntry& e : colorSet.GetColors())
            e.WriteToStream(out);
    }
    QImage image = render_color_set_pixmap(colorSet.GetColors(), QSize(256, 256))
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32);
    image.setText(QStringLiteral("Name"), colorSet.GetName());
    image.setText(QStringLiteral("Colors"), lines);
    // Encoding into memory first means that a failure here returns before path is touched.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            if (error)
                *error = QStringLiteral("the picture could not be encoded");
            return false;
        }
    }
    return write_whole_file(path, bytes, error);
}
