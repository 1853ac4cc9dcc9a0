#pragma once

#include "model/animation/animated_field_source.h"

#include <QStringList>

#include <functional>

class QDomElement;

// The keyframes block of a field record of an artwork: per parameter ("POS", "MASS", "DIST_Z",
// "DIST_LENGTH") its keys as frame and value list. The file decides how many values a key has, so each key
// is checked against its parameter before it reaches the animation store; a key that does not fit is
// skipped with a message naming it, and every other key is still read.
struct FieldKeyframesReport {
    int stored = 0;
    QStringList errors;
};

// Reads the `keyframes` element's keys into the store (invalidating), looking each parameter up by id.
FieldKeyframesReport
read_field_keyframes(const QDomElement& keyframes,
                     const std::function<Parameter*(AnimatedFieldParameterIds::Enum)>& parameter);
