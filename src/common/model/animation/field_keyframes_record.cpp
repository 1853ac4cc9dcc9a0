/*
 * Walks the parameter elements of a keyframes block and their keys, turning each key's text into a
 * frame and a list of floats. A key must pass the component count and the frame limit before it
 * goes to the shared animation store. Failing either test adds a message to the report and the
 * loop goes on with the next key.
 */
#include "model/animation/field_keyframes_record.h"

#include "model/animation/animation_manager.h"

#include <QCoreApplication>
#include <QDomElement>

namespace {

AnimatedFieldParameterIds::Enum record_parameter_id(const QString& name)
{
    if (name == QLatin1String("MASS"))
        return AnimatedFieldParameterIds::FIELD_MASS;
    if (name == QLatin1String("DIST_Z"))
        return AnimatedFieldParameterIds::FIELD_DIST_Z;
    if (name == QLatin1String("DIST_LENGTH"))
        return AnimatedFieldParameterIds::FIELD_DIST_LENGTH;
    // "POS", a missing id and an unknown name all end up as the position.
    return AnimatedFieldParameterIds::FIELD_POS;
}

} // namespace

FieldKeyframesReport
read_field_keyframes(const QDomElement& keyframes,
                     const std::function<Parameter*(AnimatedFieldParameterIds::Enum)>& parameter)
{
    FieldKeyframesReport report;
    AnimationManager& store = AnimationManager::Instance();
    for (QDomElement param = keyframes.firstChildElement(); !param.isNull();
         param = param.nextSiblingElement()) {
        const QString name = param.attribute("id");
        Parameter* target = parameter(record_parameter_id(name));
        const int expected = AnimationManager::ComponentCount(target);
        for (QDomElement key = param.firstChildElement(); !key.isNull(); key = key.nextSiblingElement()) {
            const QDomElement valuesElement = key.firstChildElement("values");
            // A key without a values element is passed over without a message.
            if (valuesElement.isNull())
                continue;
            // A missing or unreadable frame reads as 0, as the writer never leaves one out.
            const int frame = key.attribute("id").toInt(nullptr, 10);
            std::vector<float> values;
            // Text that is no number becomes 0 through toFloat and still counts as a component.
            for (QDomElement v = valuesElement.firstChildElement(); !v.isNull(); v = v.nextSiblingElement())
                values.push_back(v.text().toFloat());
            // A parameter the lookup does not find is reported here too, once per key.
            if (!target || int(values.size()) != expected) {
                report.errors.push_back(
                    QCoreApplication::translate(
                        "FieldKeyframesRecord",
                        "The keyframe at frame %1 of %2 has %3 values where %4 belong; it "
                        "was skipped.")
                        .arg(key.attribute("id"), name.isEmpty() ? QStringLiteral("POS") : name)
                        .arg(values.size())
                        .arg(expected));
                continue;
            }
            if (frame < -AnimationManager::kFrameLimit || frame > AnimationManager::kFrameLimit) {
                report.errors.push_back(
                    QCoreApplication::translate(
                        "FieldKeyframesRecord",
                        "The keyframe frame \"%1\" of %2 is not a usable frame number; it was skipped.")
                        .arg(key.attribute("id"), name));
                continue;
            }
            // Counts the keys for which the store returns true, so stored and errors together can
            // be fewer than the keys read.
            if (store.SetKeyframe(target, Keyframe(frame, values), true))
                ++report.stored;
        }
    }
    return report;
}
