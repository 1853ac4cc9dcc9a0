#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace dump_test {

// Collects what the program writes to the standard error stream while it lives.
class ErrorStreamRecorder {
public:
    ErrorStreamRecorder() : mPrevious(std::cerr.rdbuf(mText.rdbuf())) {}
    ~ErrorStreamRecorder() { std::cerr.rdbuf(mPrevious); }
    ErrorStreamRecorder(const ErrorStreamRecorder&) = delete;
    ErrorStreamRecorder& operator=(const ErrorStreamRecorder&) = delete;

    std::string Text() const { return mText.str(); }
    // Lines that begin with "WARNING: ".
    int WarningLines() const
    {
        std::istringstream in(mText.str());
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.rfind("WARNING: ", 0) == 0 ? 1 : 0;
        return n;
    }

private:
    std::ostringstream mText;
    std::streambuf* mPrevious;
};

inline QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline QByteArray hex_bytes(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// The level of v between the bounds lo and hi, computed as the picture dump does: in double precision,
// rounded to a float, truncated.
inline int expected_level(double v, double lo, double hi)
{
    return int(float((v - lo) / (hi - lo) * 255.0));
}

// The red levels of the first row of a picture file.
inline std::vector<int> red_row(const QString& path)
{
    const QImage picture(path);
    std::vector<int> levels;
    for (int x = 0; x < picture.width(); ++x)
        levels.push_back(qRed(picture.pixel(x, 0)));
    return levels;
}

} // namespace dump_test
