#pragma once

#include "core/affine_transform.h"
#include "model/mouse.h"

#include <string>
#include <vector>

// The painter's recorder of pointer states: the records of one recording with the canvas size and view
// transform at its start, written to and read from a text file (header line, then one record a line).
class MouseRecorder {
public:
    struct State {
        enum Enum { IDLE = 0, RECORDING = 1, REPLAYING = 2 };
    };

    // Writes the header and every record; a file that cannot be written loses the save with one warning
    // line. A relative name is resolved against the working directory.
    void Save(const std::string& file_name) const;
    // Replaces the records with the file's; the header fields change only as far as they are read.
    void Load(const std::string& file_name);

    std::vector<Mouse> mRecords;
    int mReplayIndex = 0;
    int mCanvasWidth = 0;
    int mCanvasHeight = 0;
    AffineTransform mViewTransform;
    int mState = State::IDLE;
};
