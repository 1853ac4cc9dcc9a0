#pragma once

#include "core/zeroed_array.h"
#include "model/layers/layer_bitmap.h"

#include <QString>

#include <cstdint>
#include <memory>

// A bitmap layer that holds watercolour paint: the image shows the settled paint, and three maps of one
// element per pixel keep what the fluid engine needs to go on simulating on this layer.
class LayerFluid : public LayerBitmap {
    Q_OBJECT

public:
    LayerFluid(int width, int height, int id);
    explicit LayerFluid(int id);
    ~LayerFluid() override;

    void Resize(int width, int height, bool scale_content, int old_margin, int new_margin) override;
    void MergeLayer(Layer* other) override;
    void CopyFrom(const Layer* other) override;
    LayerType::Enum GetType() const override { return LayerType::FLUID; }
    void Save(QDataStream& stream) const override;
    void Clear() override;

    void ClearFlow();
    void ClearMidA();
    void ClearStructure();

    // Transfers between a map and an outside grid: (x, y) is the grid position of pixel (0, 0) and stride
    // the grid row length in elements. The grid must hold the whole layer area there.
    void CopyFlowFromEngine(const std::uint8_t* src, int x, int y, int stride);
    void CopyFlowFromBuffer(const std::uint8_t* src, int x, int y, int stride);
    void CopyMidAFromEngine(const float* src, int x, int y, int stride);
    void CopyMidAFromBuffer(const float* src, int x, int y, int stride);
    void CopyFlowToEngine(std::uint8_t* dst, int x, int y, int stride) const;
    void CopyMidAToEngine(float* dst, int x, int y, int stride) const;
    void CopyStructureToEngine(float* dst, int x, int y, int stride) const;
    // The image colour out of premultiplication into three interleaved float channels (3 floats a cell),
    // whole levels; where the stored amount draws the pixel's own alpha, levels the engines draw back as
    // the same bytes.
    void CopyColorToEngine(float* r, float* g, float* b, int x, int y, int stride) const;

    // The mid amount from the image alpha, after the image was filled from outside.
    void UpdateMidAFromImage();
    // The amount UpdateMidAFromImage gives an alpha.
    static float MidAFromAlpha(unsigned char alpha);

    // Developer dump of the flow map, the mid amount and the image into folder.
    void DumpMaps(const QString& folder, const QString& prefix) const;

    std::int64_t GetMapSize() const { return mMapSize; }

    // Amount of pigment to opacity and back (3001 entries each), the tables of the fluid engines.
    static const float* AmountToOpacity();
    static const float* OpacityToAmount();
    // Opacity of an amount: 0 for negative amounts and NaN, 1 from 3000 on.
    static float AmountOpacity(float amount);

    ZeroedArray<std::uint8_t> mpFlow;
    ZeroedArray<float> mpMidA;
    ZeroedArray<float> mpStructure;

protected:
    bool ReadRecord(QDataStream& stream, LayerRecord& record, QString* error) const override;
    void ApplyRecord(LayerRecord& record) override;

private:
    // The alpha byte the engines draw for an opacity.
    static unsigned char RenderedAlpha(float opacity);
    // The straight level nearest guess that the engines draw as the premultiplied channel at that alpha
    // and opacity; guess when there is none.
    static int LevelDrawnAs(unsigned char channel, unsigned char alpha, float opacity, int guess);
    void AllocateMaps(std::int64_t count);
    template <class T> void CopyFromGrid(T* map, const T* src, int x, int y, int stride);
    template <class T> void CopyToGrid(const T* map, T* dst, int x, int y, int stride) const;

    std::int64_t mMapSize = 0;
};
