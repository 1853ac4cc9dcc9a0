#pragma once

#include "core/bounding_box.h"
#include "model/brush_engines/brush_aquarelle_engine.h"
#include "model/brush_engines/brush_preset_aquarelle_params.h"

#include <QImage>
#include <QString>

#include <climits>
#include <memory>

class FluidEngine;

namespace aquarelle_engine {
constexpr float kInv255 = 1.0f / 255.0f;
}

// Our own brush images under the resource names the engines ask for: the resource when it can be
// loaded, otherwise the image this program generates for that name (a null image for other names).
QImage brush_engine_resource_image(const QString& name);
// The generated images behind the names: a grain texture and a soft round mask, both 512 x 512.
QImage generated_brush_texture_image(int variant);
QImage generated_brush_mask_image();

// Turns the preset into one dab and collects the dabs of a stroke segment into the line buffer.
// One per engine set; every tool and engine of the set shares it.
class BrushAquarellePrerendEngine {
public:
    struct ComputeMask_Parameters {
        float size = 0.0f;
        float extent = 0.0f;
        float reserved = 0.0f;
        float rotation = 0.0f;
    };
    struct ComputeLook_Parameters {
        float extent = 0.0f;
        float opacity = 0.0f;
        int toolId = 0;
    };
    struct BrushLine_Parameters {
        int mode = 0;
        float extent = 0.0f;
        float spacing = 0.0f;
        int dabCount = 0;
        int index = 0;
        float x = 0.0f;
        float y = 0.0f;
        int offsetX = 0;
        int offsetY = 0;
        int stepX = 0;
        int stepY = 0;
        float paintLimit = 0.0f;
        float paperInfluence = 0.0f;
        int unused13 = 0;
        int unused14 = 0;
        int flowMax = 0;
        int unused16 = 0;
        int unused17 = 0;
        int toolId = 0;
        bool flag = false;
    };

    BrushAquarellePrerendEngine();
    virtual ~BrushAquarellePrerendEngine();
    BrushAquarellePrerendEngine(const BrushAquarellePrerendEngine&) = delete;
    BrushAquarellePrerendEngine& operator=(const BrushAquarellePrerendEngine&) = delete;

    virtual bool Init();
    virtual int GetReserved1() { return 0; }
    virtual int GetReserved2() { return 0; }
    virtual float* GetLineBuffer() = 0;
    virtual float* GetSpareBufferA() = 0;
    virtual float* GetTextureBuffer() = 0;
    virtual float* GetMaskBuffer() = 0;
    virtual float* GetSpareBufferB() = 0;
    virtual float* GetBrushOneBuffer() = 0;
    virtual void SetLineBuffer(const float*) {}
    virtual void SetSpareBufferA(const float*) {}
    virtual void SetTextureBuffer(const float*) {}
    virtual void SetMaskBuffer(const float*) {}
    virtual void SetSpareBufferB(const float*) {}
    virtual void SetBrushOneBuffer(const float*) {}
    // Base: stores the mask record when doMask and the look record when doLook.
    virtual void ComputeBrushOne(bool doMask, bool doLook, ComputeMask_Parameters mask,
                                 ComputeLook_Parameters look, const BrushPresetAquarelle::Params& params);
    virtual void Clear() = 0;
    // mShape scaled to 2 size x 2 size (size kept in 0..256).
    virtual QImage SetShape(int size);
    // Writes the texture window into the texture buffer; returns the scaled texture.
    virtual QImage SetTexture(int size, float grainScale, bool followShapeSize);
    // Base: stores the record and updates the four boxes.
    virtual void BrushLine(BrushLine_Parameters params);

    // The preset's images composed on opaque black at 512 x 512; then the hooks above.
    void SetShapeImage(const QImage& shape, int size);
    void SetTextureImage(const QImage& texture, int size, float grainScale, bool followShapeSize);
    // The per-dab gate: rebuilds the mask and the look only when size, rotation or opacity moved
    // beyond their tolerances.
    void ComputeBrushOneIfChanged(ComputeMask_Parameters mask, ComputeLook_Parameters look,
                                  const BrushPresetAquarelle::Params& params, bool force);
    // Copies the tip and grain images (scaled as the source last scaled them), the dab records and
    // boxes, and the dab, line, texture, mask and spare B buffers; always true.
    bool CopyStateFrom(BrushAquarellePrerendEngine* source);

    int mGrainOffsetX = 0;
    int mGrainOffsetY = 0;
    BrushLine_Parameters mLineParams;
    ComputeMask_Parameters mMaskParams;
    ComputeLook_Parameters mLookParams;
    BoundingBox<int> mDabBox;
    BoundingBox<int> mPrevDabBox;
    BoundingBox<int> mLineBox;
    BoundingBox<int> mPrevLineBox;
    QImage mTexture;
    QImage mShape;
    // The arguments of the last SetShape and SetTexture, for a copy into another engine.
    int mShapeSize = 0;
    int mTextureSize = 0;
    float mTextureGrainScale = 1.0f;
    bool mTextureFollowsShape = true;

protected:
    // The dab of one ComputeBrushOne into the mask, texture and dab buffers (any may be null).
    void ComputeDab(bool doMask, bool doLook, const ComputeMask_Parameters& mask,
                    const ComputeLook_Parameters& look, const BrushPresetAquarelle::Params& params,
                    float prevExtent, const QImage& shapeScaled, const QImage& textureScaled,
                    float* maskBuffer, float* textureBuffer, float* dabBuffer, int& previousHalfSize);
    // Stamps the dab into the line buffer after the base part ran. Without a fluid engine the paper
    // term is left out.
    void StampLine(const BrushLine_Parameters& params, const float* dabBuffer, float* lineBuffer,
                   FluidEngine* fluidEngine);
    // Zeroes the previous line's box in the line buffer at a line start.
    void ClearPrevLine(const BrushLine_Parameters& params, float* lineBuffer);
};

// The plain prerender engine.
class BrushAquarellePrerendEngineCPP : public BrushAquarellePrerendEngine {
public:
    explicit BrushAquarellePrerendEngineCPP(FluidEngine* fluidEngine);
    ~BrushAquarellePrerendEngineCPP() override;

    bool Init() override;
    float* GetLineBuffer() override { return mpLineBuffer->get(); }
    float* GetSpareBufferA() override { return mpSpareBufferA->get(); }
    float* GetTextureBuffer() override { return mpTextureBuffer->get(); }
    float* GetMaskBuffer() override { return mpMaskBuffer->get(); }
    float* GetSpareBufferB() override { return mpSpareBufferB->get(); }
    float* GetBrushOneBuffer() override { return mpBrushOneBuffer->get(); }
    void ComputeBrushOne(bool doMask, bool doLook, ComputeMask_Parameters mask, ComputeLook_Parameters look,
                         const BrushPresetAquarelle::Params& params) override;
    void Clear() override;
    QImage SetShape(int size) override;
    QImage SetTexture(int size, float grainScale, bool followShapeSize) override;
    void BrushLine(BrushLine_Parameters params) override;

    std::unique_ptr<DabPlane> mpLineBuffer;
    std::unique_ptr<DabPlane> mpSpareBufferA;
    std::unique_ptr<DabPlane> mpTextureBuffer;
    std::unique_ptr<DabPlane> mpMaskBuffer;
    std::unique_ptr<DabPlane> mpSpareBufferB;
    std::unique_ptr<DabPlane> mpBrushOneBuffer;
    FluidEngine* mpFluidEngine = nullptr;
    QImage mShapeScaled;
    QImage mTextureScaled;
    // Half-size of the last ComputeBrushOne; one per engine so that engines do not disturb each other.
    int mPreviousHalfSize = INT_MAX;
};

// The prerender engine of the SIMD+OpenMP set. It stamps its dabs into the line buffer as the plain
// engine does, without the paper term: its paint and kind engines apply the paper themselves.
class BrushAquarellePrerendEngineSimdMP : public BrushAquarellePrerendEngine {
public:
    static const char* const kDefaultTexture; // ":/images/tavrine/brush_texture_05.png"
    static const char* const kDefaultMask;    // ":/images/tavrine/brush_mask_01.png"

    BrushAquarellePrerendEngineSimdMP();
    ~BrushAquarellePrerendEngineSimdMP() override;

    bool Init() override;
    float* GetLineBuffer() override { return mpLineBuffer->get(); }
    float* GetSpareBufferA() override { return nullptr; }
    float* GetTextureBuffer() override { return mpTextureBuffer->get(); }
    float* GetMaskBuffer() override { return mpMaskBuffer->get(); }
    float* GetSpareBufferB() override { return mpSpareBufferB->get(); }
    float* GetBrushOneBuffer() override { return nullptr; }
    void ComputeBrushOne(bool doMask, bool doLook, ComputeMask_Parameters mask, ComputeLook_Parameters look,
                         const BrushPresetAquarelle::Params& params) override;
    // The whole line buffer only.
    void Clear() override;
    QImage SetShape(int size) override;
    QImage SetTexture(int size, float grainScale, bool followShapeSize) override;
    void BrushLine(BrushLine_Parameters params) override;

    std::unique_ptr<DabPlane> mpLineBuffer;
    std::unique_ptr<DabPlane> mpTextureBuffer;
    std::unique_ptr<DabPlane> mpMaskBuffer;
    std::unique_ptr<DabPlane> mpSpareBufferB;

private:
    // The dab itself; not handed out (the SIMD engines read only the line).
    std::unique_ptr<DabPlane> mpDabBuffer;
    QImage mShapeScaled;
    QImage mTextureScaled;
    int mPreviousHalfSize = INT_MAX;
};
