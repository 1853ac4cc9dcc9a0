#pragma once

#include "core/color_a.h"
#include "core/coord2d.h"

#include <QString>

#include <iosfwd>
#include <memory>
#include <vector>

class ImageOneFrame;
class QIODevice;
class QSaveFile;
class QTextStream;

// One sample of a stroke's surface: canvas position, colour and drawing strength.
struct SvgMeshPoint {
    float x = 0.0f;
    float y = 0.0f;
    ColorA<unsigned char> color{0, 0, 0, 0};
    float strength = 0.0f;
};

// A grid of samples, row-major; the element writers use the part in use only.
struct SvgMesh {
    SvgMesh(int rows, int cols);

    SvgMeshPoint& At(int r, int c) { return mpData[std::size_t(r) * std::size_t(mCols) + std::size_t(c)]; }
    const SvgMeshPoint& At(int r, int c) const
    {
        return mpData[std::size_t(r) * std::size_t(mCols) + std::size_t(c)];
    }
    std::ostream& Print(std::ostream& stream) const;

    std::unique_ptr<SvgMeshPoint[]> mpData;
    int mRows = 0;
    int mCols = 0;
    int mRowsUsed = 0;
    int mColsUsed = 0;
    // A mesh of its own fill opacity (0..1) replaces the writer's opacity rule for its elements; below
    // 0 the writer's rule holds. Exported strokes carry their own opacity this way.
    float mOwnOpacity = -1.0f;
    // Scales the automatic opacities of its elements (the opacity of the layer it came from).
    float mOpacityFactor = 1.0f;
    // The mesh's own element mode and sampling steps, for meshes of several kinds in one document;
    // negative, respectively 0, takes the writer's.
    int mElementMode = -1;
    int mRowStep = 0;
    int mColStep = 0;
};

// Writes stroke meshes as an SVG 1.1 document: a fixed header, one group of elements built from a sampled
// view of each mesh, the closing tags. Element modes: 0 circles at the samples (a diagnostic view), 1 a
// polygon per cell, 2 curves along the rows, 3 a curved path per cell, 4 curved blocks of cells. The
// file is written beside its target and renamed over it only once everything is written.
class SvgWriter {
public:
    struct Sampling;

    // Opens the file; throws std::runtime_error "Can not open file for writing: '%1'" when it cannot.
    // The box (inclusive) is the document's area; frame gives the automatic opacities (may be null:
    // then every automatic opacity is 1).
    SvgWriter(const QString& path, int x0, int y0, int x1, int y1, const ImageOneFrame* frame);
    // A writer without a file, to capture meshes or to Write onto a device of the caller's.
    SvgWriter(int x0, int y0, int x1, int y1, const ImageOneFrame* frame);
    ~SvgWriter();
    SvgWriter(const SvgWriter&) = delete;
    SvgWriter& operator=(const SvgWriter&) = delete;

    // Replaces all meshes by this one (null: none).
    void SetMesh(std::unique_ptr<SvgMesh> mesh);
    // Another mesh after the ones there are, written in the same group.
    void AddMesh(std::unique_ptr<SvgMesh> mesh);
    SvgMesh* GetMesh() const { return mMeshes.empty() ? nullptr : mMeshes.front().get(); }
    // Gives the first mesh away (null when there is none).
    std::unique_ptr<SvgMesh> TakeMesh();
    // An opacity table of ImageOneFrame::kAlphaTableSize entries in place of the frame's.
    void SetOpacityTable(const float* table) { mpOpacityTable = table; }
    const float* GetOpacityTable() const { return mpOpacityTable; }

    // The document onto device. False without writing when the device is not open or there is no mesh;
    // false after the header for an unknown element mode; false when the device fails.
    bool Write(QIODevice* device);
    // The document into the writer's file, which then replaces the target; false with a text in *error
    // (the target is left as it was, or the writer has no file).
    bool WriteFile(QString* error);

    int mBoxX0, mBoxY0, mBoxX1, mBoxY1;
    int mElementRows = 2;
    int mElementCols = 1;
    int mRowStep = 1;
    int mColStep = 1;
    float mStrokeWidth = 0.5f;
    float mStrokeOpacity = 1.0f;
    float mConstantOpacity = 1.0f;
    unsigned mStrengthScale = 3000000u;
    bool mUseConstantOpacity = false;
    int mElementMode = 3;
    bool mStrokeEnabled = true;

private:
    struct Style {
        ColorA<unsigned char> color;
        float fill, stroke, width;
    };

    bool WriteMesh(QTextStream& out, const SvgMesh& mesh);
    void WriteCircles(QTextStream& out, const Sampling& s);
    void WriteQuads(QTextStream& out, const Sampling& s);
    void WriteCurves(QTextStream& out, const Sampling& s, int increment);
    void WriteCurvedCells(QTextStream& out, const Sampling& s);
    void WriteCurvedCell(QTextStream& out, const Sampling& s, int i, int j);
    void WriteSurface(QTextStream& out, const Sampling& s, int rows, int cols);
    void ComputeBlockOpacity(const Sampling& s, int j0, int cols, int i0, int rows, float* fill,
                             float* stroke) const;
    void WriteSurfaceElement(QTextStream& out, const Sampling& s, const Style& style, int j0, int cols,
                             int i0, int rows, const SvgMeshPoint& e1, const SvgMeshPoint& e2,
                             const SvgMeshPoint& e3, const SvgMeshPoint& e4);

    // Fill and outline of a filled element over the cell a b c d with the colour and strength of p.
    Style FilledStyle(const Sampling& s, const SvgMeshPoint& a, const SvgMeshPoint& b, const SvgMeshPoint& c,
                      const SvgMeshPoint& d, const SvgMeshPoint& p) const;
    // The automatic opacity of a cell of area a and strength s.
    float TableOpacity(float area, float strength) const;
    void Outline(Style* style) const;
    static void WriteStyle(QTextStream& out, const Style& style);

    std::unique_ptr<QSaveFile> mpFile;
    QString mPath;
    std::vector<std::unique_ptr<SvgMesh>> mMeshes;
    const float* mpOpacityTable = nullptr;
};
