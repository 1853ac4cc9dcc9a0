#pragma once

#include "core/array_limits.h"
#include "model/animation/keyframe_store.h"
#include "model/corona/corona_fields_paint_params.h"
#include "model/image/color_mix_mode.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <utility>

#include <array>
#include <functional>
#include <map>
#include <vector>

class CoronaFields;
class Image;
class PainterInterface;
class QDomElement;
class QTextStream;

// One corona field as the archive holds it: the four parameter values and, per parameter id
// (63 position, 64 mass, 65 distance z, 66 distance length), its keys in frame order.
struct CoronaArtworkField {
    float x = 0.0f;
    float y = 0.0f;
    float mass = 0.0f;
    float distZ = 0.0f;
    float distLength = 0.0f;
    std::map<int, std::vector<CurveKeyframe>> keyframes;
};

// The content of a corona layer: its field-set and brush settings, the twelve fields in the field set's
// list order (the first count of them active), its paint parameters, and three palette settings and the
// tiling flag that belong to the painter but travel with every corona layer.
struct CoronaArtworkFields {
    int count = 4;
    float opacity = 0.4f;
    int targetIterations = 5000;
    bool doTint = false;
    bool doGlow = false;
    float tintStrength = 0.2f;
    QColor tintColor = QColor(95, 0, 255);
    int tintDirection = 1;
    float glowStrength = 0.15f;
    float glowRadius = 6.0f;
    int seed = 0;
    float gradCoeff1 = 0.75f;
    float gradCoeff2 = 4.1f;
    float gradNormMax = 0.34f;
    int variationsType = 0;
    int variationsNumber = 50;
    float variationsScale = 1.0f;
    int waveType = 0;
    float waveLength = 0.08f;
    float waveAmplitude = 0.04f;
    bool tiling = false;
    std::array<CoronaArtworkField, 12> fields;
    CoronaFieldsPaintParams paint;
};

struct CoronaArtworkLayer {
    bool corona = false;
    QString name;
    float opacity = 1.0f;
    bool visible = true;
    ColorMixMode::Enum blendMode = ColorMixMode::NORMAL;
    CoronaArtworkFields fields;
    // Straight ARGB32; null when the archive held none.
    QImage image;
    // In a snapshot taken for writing at once: the document's own picture, copied when it is written,
    // in place of `image`. Valid only while the document stays as it is.
    const Image* source = nullptr;
};

// The animation state the archive keeps: the current frame, both ranges and the tangent factor.
struct CoronaArtworkTimeline {
    int currentFrame = 1;
    int totalMin = 1;
    int totalMax = 200;
    int min = 1;
    int max = 100;
    float tight = 0.45f;
    bool operator==(const CoronaArtworkTimeline& o) const
    {
        return currentFrame == o.currentFrame && totalMin == o.totalMin && totalMax == o.totalMax &&
               min == o.min && max == o.max && tight == o.tight;
    }
};

struct CoronaArtwork {
    int width = 0;
    int height = 0;
    float sampling = 1.0f;
    int units = 0;
    // Dots per inch of the pictures ("canvas.png" and the layers carry it as dots per metre). Read from
    // the layer pictures, the last one read deciding; 0 when none was read, and the canvas keeps its own.
    float resolution = 72.0f;
    // The layer manager's background; alpha 0 is written as no colour.
    QColor background = QColor(0, 0, 0, 0);
    // View > Snap to Canvas and the numbers of guides ("guidelines" settings); applied only when the
    // file has all three.
    bool hasGuides = true;
    bool lockOnGuides = false;
    int guidesHorizontal = 3;
    int guidesVertical = 3;
    int activePosition = 0;
    std::vector<CoronaArtworkLayer> layers;
    // The picture written as "canvas.png": what the canvas shows (the cached animation frame while one
    // stands for the layers, else the composed canvas) at the document's full size; null when none.
    QImage canvasImage;
    bool hasTimeline = false;
    CoronaArtworkTimeline timeline;
    // The "final_render" element's attributes in written order (name, text); empty when there is none.
    std::vector<std::pair<QString, QString>> finalRender;
    // The names of the layers the archive cannot hold, left out by the snapshot.
    QStringList leftOut;
    // Read: what the open tells the user besides the artwork (bitmap layers without their picture).
    QStringList notes;
};

// The corona artwork archive (".nvx"): a zip of "artwork.xml" (canvas, bitmap and corona layers with
// their fields, keyframes and paint parameters), one "layer%1.png" per layer and "canvas.png". Reading
// builds the whole artwork apart from the document and checks every value first (counts, finite
// numbers in range, arities of keys, entry names, picture sizes), so a damaged or hostile file is
// refused with a message and the open document stays as it was.
class FileFormatCorona {
public:
    // View > Snap to Canvas, which the archive keeps as `snap_to_grid`: the main window links its state
    // (read in any thread) and the way a loaded state is applied (run in the GUI thread). Without a
    // link the viewport's lock on guides stands for it.
    struct SnapToCanvasLink {
        const void* owner = nullptr;
        std::function<bool()> state;
        std::function<void(bool)> apply;
    };
    static void SetSnapToCanvasLink(SnapToCanvasLink link);
    // Drops the link when it is the owner's.
    static void RemoveSnapToCanvasLink(const void* owner);

    static QString GetExtension() { return QStringLiteral("nvx"); }
    static constexpr int kMaxLayers = 1000;
    static constexpr int kMaxSide = kMaxCanvasSide;
    static constexpr int kFieldCount = 12;
    // Keys a parameter may hold, and the frames they may sit at.
    static constexpr int kMaxKeyframes = 10000;
    static constexpr int kMaxFrame = 1000000;
    // Field positions beyond this many pixels from the origin are refused.
    static constexpr float kMaxPosition = 1.0e7f;
    static constexpr float kMaxLength = 1.0e12f;

    // Writes through a temporary file beside the target, which it replaces only once all is written.
    // Throws std::runtime_error with a user text.
    static void Write(const QString& path, const CoronaArtwork& artwork);
    // Throws std::runtime_error with a user text for an unreadable, damaged or hostile archive.
    static CoronaArtwork Read(const QString& path);
    // The description alone (the fuzz target's way in); throws like Read.
    static CoronaArtwork ReadDescription(const QByteArray& xml);
    // The text of "artwork.xml".
    static QString DescriptionText(const CoronaArtwork& artwork);

    // The painter's document (painter thread, or with the painter paused): its bitmap and corona layers,
    // the corona fields with their keys in the process-wide key store, and the palette settings.
    // Without copies, each layer names its picture in the document instead (`source`), for a write that
    // follows at once.
    static CoronaArtwork Snapshot(PainterInterface* painter, bool copyPictures = true);
    // Replaces the painter's document with the artwork (painter thread). False when a lack of memory left
    // the small default canvas in its place: nothing of the artwork was taken in.
    static bool Apply(PainterInterface* painter, const CoronaArtwork& artwork);
    // The snapshot with the "final_render" settings, the output folder relative to the archive's folder
    // where it lies inside it. Returns the names of the layers left out (fluid and vector layers).
    static QStringList Save(PainterInterface* painter, const QString& path);
    // Reads first; the document changes only once the whole file has been read and checked. The
    // "final_render" settings take the file's, the output folder resolved against the archive's folder.
    // False as Apply, and the settings stay then; the read's notes are shown once the artwork is open.
    static bool Load(PainterInterface* painter, const QString& path);
    // The 23 attributes of the "final_render" element from the settings group "final_render".
    static std::vector<std::pair<QString, QString>> FinalRenderRecord(const QString& archivePath);
    // The element's attributes into the settings group "final_render"; nothing without them.
    static void StoreFinalRender(const std::vector<std::pair<QString, QString>>& record,
                                 const QString& archivePath);
    // The timeline state into the animation store, its lists fired.
    static void ApplyTimeline(const CoronaArtworkTimeline& timeline);
    // The tangent factor alone, at once (in the parked GUI thread when the caller holds a GUI pause):
    // a loader sets it before it stores any key, so that the keys' automatic handles take it.
    static void ApplyTangentFactor(PainterInterface* painter, float tight);
    // The animation store's timeline state now.
    static CoronaArtworkTimeline CurrentTimeline();
    // The "timeline" element, one tab deep (the native archive keeps the timeline too).
    static void WriteTimelineElement(QTextStream& out, const CoronaArtworkTimeline& timeline);
    // The first "timeline" child of the root; false (and the timeline untouched) without one.
    static bool ReadTimelineElement(const QDomElement& root, CoronaArtworkTimeline* timeline);

    // The "fields" and "paint_params" elements of one corona layer, three tabs deep (the native archive's
    // corona layers carry them too, with exact reals).
    static void WriteFieldsElements(QTextStream& out, const CoronaArtworkFields& fields, bool exact);
    // Reads them from a layer element, checking every value; throws std::runtime_error with a user text
    // naming `where`.
    static CoronaArtworkFields ReadFieldsElements(const QDomElement& layer, const QString& where);

    // A field set and its keys as the archive holds them (the painter's palette settings and tiling flag
    // are left at their defaults). Positions are taken in the set's order.
    static CoronaArtworkFields FromFields(const CoronaFields& fields, const KeyframeStoreInterface& keys);
    // Puts the content into a field set, position p into the field at order position p, through the
    // parameters (which notify), and its keys into the store; parked fields follow the active ones.
    static void ApplyFields(const CoronaArtworkFields& content, CoronaFields* fields,
                            KeyframeStoreInterface& keys);
};
