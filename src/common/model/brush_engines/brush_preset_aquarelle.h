#pragma once

#include "model/tool.h"

#include <QImage>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;

// One brush preset of an aquarelle tool: tip shape, grain texture, the 18 parameters, a name and the
// tool it belongs to, with the values it had when last loaded or accepted (its saved defaults), so that
// edits show and can be undone at once. Held by std::shared_ptr; brushes take copies of its values. The
// file form is a PNG whose text entries carry the preset. GUI thread only.
class BrushPresetAquarelle {
public:
    struct Params {
        double pressure_size_influence = 0.0;
        double pressure_opacity_influence = 0.0;
        bool brush_rotation_follow = false;
        double splat_spacing = 0.25;
        double splat_spacing_jitter = 0.0;
        double splat_scattering_jitter = 0.0;
        double splat_opacity = 1.0;
        double splat_opacity_jitter = 0.0;
        double splat_rotation = 0.0;
        double splat_rotation_jitter = 0.0;
        double splat_size_jitter = 0.0;
        bool splat_smudge = false;
        double paper_structure_influence = 0.5;
        double grain_scale = 1.0;
        bool grain_follow_shape_size = false;
        bool grain_follow_shape_rotation = false;
        bool grain_random_start = true;
        bool grain_random_splat = false;

        // Indented JSON, one member per field named like it.
        QString ToJson() const;
        // Reads the members present; false, with nothing changed, unless the text is a JSON object with
        // at least one member. Values are taken as they stand (see Clamped).
        bool FromJson(const QString& text);
        // A copy inside the brush editor's ranges, a value that is not finite at its default: what a
        // file may hold must not make a brush divide by zero or place a dab at infinity.
        Params Clamped() const;
        bool operator==(const Params& other) const;
        bool operator!=(const Params& other) const { return !(*this == other); }
    };

    struct Defaults {
        std::unique_ptr<QImage> shape;
        std::unique_ptr<QImage> texture;
        std::unique_ptr<Params> params;
        bool shapeChanged = false;
        bool textureChanged = false;
        void Clear();
    };

    // The keys of a preset file's text entries; an image X is stored as X_0, X_1, ...
    struct TextKeys {
        QString shape = QStringLiteral("Shape");
        QString texture = QStringLiteral("Texture");
        QString parameters = QStringLiteral("Parameters");
        QString name = QStringLiteral("Name");
        QString brushId = QStringLiteral("BrushID");
        QString defaultShape = QStringLiteral("DefaultShape");
        QString defaultTexture = QStringLiteral("DefaultTexture");
        QString defaultParameters = QStringLiteral("DefaultParameters");
    };

    // Larger shapes, textures or preview pictures are refused when read: a small file must not
    // decode to gigabytes.
    static constexpr int kMaxImageSide = 4096;

    BrushPresetAquarelle() = default;
    // A copy starts a new history: the other's current values, no saved defaults.
    BrushPresetAquarelle(const BrushPresetAquarelle& other);
    BrushPresetAquarelle& operator=(const BrushPresetAquarelle&) = delete;
    ~BrushPresetAquarelle();

    const QImage& GetShape() const { return mShape; }
    const QImage& GetTexture() const { return mTexture; }
    const Params& GetParams() const { return mParams; }
    const QString& GetName() const { return mName; }
    ToolId::Enum GetToolId() const { return mToolId; }
    const Defaults& GetDefaults() const { return mDefaults; }

    // The first change after loading or accepting saves the value replaced.
    void SetShape(const QImage& shape);
    void SetTexture(const QImage& texture);
    void SetParams(const Params& params);
    void SetName(const QString& name) { mName = name; }
    void SetToolId(ToolId::Enum id) { mToolId = id; }

    bool IsChanged() const;
    // A default image is flagged but still only in the preset's file.
    bool NeedsDefaultImages() const;
    void ResetToDefaults();
    void AcceptChanges();

    // "Watercolor" ... "Dry" for the tools with a preset list, empty for the others.
    static QString GetCategoryName(ToolId::Enum id);
    static const TextKeys& GetTextKeys();

    // Reads a preset from a PNG device; false, with the reason in error, for anything unusable.
    bool Load(QIODevice* device, QString* error = nullptr);
    bool Save(QIODevice* device) const;
    // Reads the flagged default images the record lacks from its own file.
    bool LoadDefaultImages(QIODevice* device);

private:
    QImage mShape;
    QImage mTexture;
    Params mParams;
    QString mName;
    ToolId::Enum mToolId = ToolId::NONE;
    Defaults mDefaults;
};

Q_DECLARE_METATYPE(BrushPresetAquarelle::Params)

// The image as numbered Base64 pieces of its PNG stream in the target's text entries (name_0, ...).
bool write_image_text_parts(QImage& target, const QImage& image, const QString& name);
// The image stored under the name in the source's text entries; false when no piece is there or the
// pieces do not decode.
bool read_image_text_parts(const QStringList& keys, const QImage& source, const QString& name, QImage& image);
// One preset file read: the preset, or null with the reason.
struct BrushPresetFileRead {
    std::shared_ptr<BrushPresetAquarelle> preset;
    QString error;
};
// Reads the files side by side (each on its own, so the results do not depend on who reads which), in
// the order given. A library of hundreds of presets is read at start-up.
std::vector<BrushPresetFileRead> read_brush_preset_files(const QStringList& paths);

// An ordinary picture file as a preset's shape or texture: scaled down to fit 1024 x 1024 (aspect
// kept) when larger, then made an 8-bit grey mask. Throws load_image's user texts.
QImage load_preset_shape_image(const QString& path);
QImage load_preset_texture_image(const QString& path);
// An 8-bit grey image as white whose alpha is the grey.
void convert_gray_to_alpha_image(QImage& target, const QImage& gray);
