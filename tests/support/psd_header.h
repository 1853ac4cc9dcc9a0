#pragma once
// A bare PSD header for tests that need a file an open refuses at its header.

#include <QByteArray>

namespace psd_test {

// The header of a PSD of that depth, colour mode (3 is RGB) and size, with empty sections after it and no
// pixels: a reader refuses it before it reads any further.
inline QByteArray header(int depth, int mode, quint32 width, quint32 height)
{
    QByteArray b("8BPS");
    const auto put = [&](quint64 v, int n) {
        for (int i = n - 1; i >= 0; --i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    put(1, 2);
    b.append(QByteArray(6, '\0'));
    put(3, 2);
    put(height, 4);
    put(width, 4);
    put(quint64(depth), 2);
    put(quint64(mode), 2);
    for (int i = 0; i < 3; ++i)
        put(0, 4);
    put(0, 2);
    return b;
}

} // namespace psd_test
