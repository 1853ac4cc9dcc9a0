/*
 * Reads one JSON message into a Frame and converts tip positions to fractions of the interaction
 * box. ReadFrame clears the frame, parses the text under a depth limit, then copies box, hands and
 * pointables out of the variant tree. The helpers turn bad values into zeros, so one bad field
 * does not reject the whole frame. Hands are read before pointables, because each pointable is
 * counted on its hand by id.
 */
#include "input/hand_tracker_frame.h"

#include "input/json_reader.h"

#include <QHash>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace {

// Frames nest four levels; far deeper text is hostile.
constexpr int kHandTrackerMaxDepth = 32;

double hand_tracker_number(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

int hand_tracker_int(const QVariant& v)
{
    // Truncated before the range check, so 2147483647.9 becomes 2147483647 and passes.
    const double d = std::trunc(hand_tracker_number(v));
    // Out of the 32-bit range the conversion would be undefined.
    if (d < double(std::numeric_limits<int>::min()) || d > double(std::numeric_limits<int>::max()))
        return 0;
    return int(d);
}

float hand_tracker_float(const QVariant& v)
{
    const double d = hand_tracker_number(v);
    // A double can exceed what a float holds: 1e39 reads as 0.
    return std::fabs(d) <= double(std::numeric_limits<float>::max()) ? float(d) : 0.0f;
}

} // namespace

namespace HandTracker {

Vector InteractionBox::NormalizedPosition(const Vector& p) const
{
    Vector n;
    // With center.x 0 and size.x 200, p.x 50 gives (50 + 100) / 200 = 0.75.
    n.x = (p.x - (center.x - size.x / 2.0f)) / size.x;
    // Measured down from the top: center.y 200, size.y 200 and p.y 250 give (300 - 250) / 200 =
    // 0.25.
    n.y = (center.y + size.y / 2.0f - p.y) / size.y;
    n.z = (p.z - (center.z - size.z / 2.0f)) / size.z;
    return n;
}

void Frame::Clear()
{
    interactionBox = InteractionBox();
    pointables.clear();
    hands.clear();
    minZPointable = -1;
    twoPointables = 0;
}

Vector VectorFromVariant(const QVariant& value)
{
    Vector v;
    if (value.isNull() || value.userType() != QMetaType::QVariantList)
        return v;
    const QVariantList list = value.toList();
    if (list.size() < 3)
        return v;
    float xyz[3];
    for (int i = 0; i < 3; ++i) {
        const int type = list.at(i).userType();
        if (type != QMetaType::Double && type != QMetaType::LongLong)
            return v;
        bool ok = false;
        const double d = list.at(i).toDouble(&ok);
        if (!ok || !std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
            return v;
        xyz[i] = float(d);
    }
    v.x = xyz[0];
    v.y = xyz[1];
    v.z = xyz[2];
    return v;
}

bool ReadFrame(const QString& text, Frame& frame)
{
    frame.Clear();
    JsonReader reader;
    reader.SetMaxDepth(kHandTrackerMaxDepth);
    if (!reader.Parse(text.toUtf8()) || reader.GetResult().isNull())
        return false;
    // Valid JSON that is not an object gives an empty map, hence a frame without hands or
    // pointables and a true result.
    const QVariantMap root = reader.GetResult().toMap();
    const QVariantMap box = root.value(QStringLiteral("interactionBox")).toMap();
    // A missing box gives zero vectors, replacing the unit size set by Clear. NormalizedPosition
    // then divides by zero, and the client leaves the cursor where it is.
    frame.interactionBox.center = VectorFromVariant(box.value(QStringLiteral("center")));
    frame.interactionBox.size = VectorFromVariant(box.value(QStringLiteral("size")));

    QHash<int, int> handIndex;
    for (const QVariant& item : root.value(QStringLiteral("hands")).toList()) {
        const QVariantMap m = item.toMap();
        Hand h;
        h.id = hand_tracker_int(m.value(QStringLiteral("id")));
        h.direction = VectorFromVariant(m.value(QStringLiteral("direction")));
        h.palmNormal = VectorFromVariant(m.value(QStringLiteral("palmNormal")));
        h.palmPosition = VectorFromVariant(m.value(QStringLiteral("palmPosition")));
        h.stabilizedPalmPosition = VectorFromVariant(m.value(QStringLiteral("stabilizedPalmPosition")));
        h.palmVelocity = VectorFromVariant(m.value(QStringLiteral("palmVelocity")));
        h.sphereCenter = VectorFromVariant(m.value(QStringLiteral("sphereCenter")));
        h.sphereRadius = hand_tracker_float(m.value(QStringLiteral("sphereRadius")));
        h.pointableCount = 0;
        // An index, since push_back may move the hands in memory. Of two hands with one id, the
        // later gets the counts.
        handIndex[h.id] = int(frame.hands.size());
        frame.hands.push_back(h);
    }
    const QVariantList pointables = root.value(QStringLiteral("pointables")).toList();
    for (int i = 0; i < pointables.size(); ++i) {
        const QVariantMap m = pointables.at(i).toMap();
        Pointable p;
        p.id = hand_tracker_int(m.value(QStringLiteral("id")));
        p.handId = hand_tracker_int(m.value(QStringLiteral("handId")));
        p.stabilizedTipPosition = VectorFromVariant(m.value(QStringLiteral("stabilizedTipPosition")));
        p.tipPosition = VectorFromVariant(m.value(QStringLiteral("tipPosition")));
        p.tipVelocity = VectorFromVariant(m.value(QStringLiteral("tipVelocity")));
        p.direction = VectorFromVariant(m.value(QStringLiteral("direction")));
        p.length = hand_tracker_float(m.value(QStringLiteral("length")));
        // The strict comparison keeps the first of equals: z values 40, -5, -5 pick index 1. i is
        // a valid index because every item is pushed, even one read as zeros.
        if (frame.minZPointable < 0 ||
            p.stabilizedTipPosition.z <
                frame.pointables[std::size_t(frame.minZPointable)].stabilizedTipPosition.z)
            frame.minZPointable = i;
        frame.pointables.push_back(p);
        if (p.handId >= 0) {
            auto it = handIndex.constFind(p.handId);
            if (it != handIndex.constEnd())
                ++frame.hands[std::size_t(it.value())].pointableCount;
        }
    }
    frame.twoPointables = frame.pointables.size() == 2 ? 1 : 0;
    return true;
}

} // namespace HandTracker
