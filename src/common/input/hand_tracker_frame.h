#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <vector>

// One frame of the hand-tracking service: its interaction box, hands and pointables (fingers and
// tools), in the service's units. Everything read from outside is checked: a number that is not
// finite or out of range reads as 0, a vector that is not three finite numbers as (0, 0, 0).
namespace HandTracker {

struct Vector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool operator==(const Vector& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct InteractionBox {
    Vector center;
    Vector size{1.0f, 1.0f, 1.0f};
    // Box units: x 0..1 from the face of smallest x, y 0..1 from the face of largest y (growing
    // downwards, as on a screen). Not clamped; not finite when an extent is 0.
    Vector NormalizedPosition(const Vector& p) const;
};

struct Pointable {
    Vector stabilizedTipPosition, tipPosition, tipVelocity, direction;
    float length = 0.0f;
    int id = 0;
    // Negative: the pointable belongs to no hand.
    int handId = -1;
};

struct Hand {
    Vector direction, palmNormal, palmPosition, stabilizedPalmPosition, palmVelocity, sphereCenter;
    float sphereRadius = 0.0f;
    int id = 0;
    // The pointables of the frame that name this hand.
    int pointableCount = 0;
};

struct Frame {
    InteractionBox interactionBox;
    std::vector<Pointable> pointables;
    // The pointable whose stabilised tip is nearest (smallest z), -1 when there is none.
    int minZPointable = -1;
    std::vector<Hand> hands;
    // 1 when the frame holds exactly two pointables.
    int twoPointables = 0;

    // An empty frame with the unit box; the arrays keep their storage.
    void Clear();
};

Vector VectorFromVariant(const QVariant& value);
// Reads one text frame into frame (cleared first). False, with frame left cleared, when the text is
// not JSON, is JSON null, or nests deeper than any frame does.
bool ReadFrame(const QString& text, Frame& frame);

} // namespace HandTracker

// What started a simulated left button press.
struct EventOrigin {
    enum Enum { TRACKER = 0, KEYBOARD = 1 };
};

Q_DECLARE_METATYPE(HandTracker::Frame)
