#include "view/mouse_recorder.h"

#include "core/dbg.h"

#include <fstream>
#include <iomanip>
#include <sstream>

namespace {

void write_record(std::ostream& os, const Mouse& m)
{
    os << double(m.pos.x) << ' ' << double(m.pos.y) << ' ' << double(m.pos_prev.x) << ' '
       << double(m.pos_prev.y) << ' ' << double(m.pos_press.x) << ' ' << double(m.pos_press.y) << ' '
       << (m.moved ? 1 : 0) << ' ' << int(m.button_pressed) << '\n';
}

} // namespace

void MouseRecorder::Save(const std::string& file_name) const
{
    std::ofstream file(file_name, std::ios::out | std::ios::trunc);
    if (!file) {
        print_warning("the mouse recording cannot be written to \"" + file_name + "\"");
        return;
    }
    // General notation, six significant digits: the stream's default.
    file << std::setprecision(6);
    file << mCanvasWidth << ' ' << mCanvasHeight << ' ';
    mViewTransform.Write(file);
    file << '\n';
    for (const Mouse& m : mRecords)
        write_record(file, m);
    // One flush at the end: a flush per line costs more than the recording.
    file.flush();
    if (!file)
        print_warning("the mouse recording to \"" + file_name + "\" was not written completely");
}

void MouseRecorder::Load(const std::string& file_name)
{
    mRecords.clear();
    std::ifstream file(file_name);
    if (!file)
        return;
    int width = 0, height = 0;
    if (!(file >> width >> height))
        return;
    mCanvasWidth = width;
    mCanvasHeight = height;
    if (!mViewTransform.Read(file))
        return;
    while (!file.eof() && !file.fail()) {
        Mouse m;
        float v[6];
        for (float& x : v)
            file >> x;
        int moved = 0;
        file >> moved;
        if (file.eof() || file.fail() || (moved != 0 && moved != 1))
            break;
        m.pos = Coord2d<float>(v[0], v[1]);
        m.pos_prev = Coord2d<float>(v[2], v[3]);
        m.pos_press = Coord2d<float>(v[4], v[5]);
        m.moved = moved != 0;
        int button = 0;
        if (!(file >> button))
            button = 0;
        m.button_pressed = Mouse::EButton(button);
        mRecords.push_back(m);
    }
}
