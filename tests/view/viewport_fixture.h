#pragma once

#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <gtest/gtest.h>

#include <memory>

// A real canvas and its viewport in the test thread; Settle runs the queued view work and renders.
struct ViewportFixture {
    explicit ViewportFixture(int w = 2000, int h = 1000)
    {
        canvas = std::make_unique<Canvas>(float(w), float(h), QStringLiteral("Test"));
        viewport = std::make_unique<Viewport>(canvas.get(), nullptr);
    }
    ~ViewportFixture()
    {
        viewport.reset();
        canvas.reset();
    }
    void Settle()
    {
        // Two passes: an operation's own invalidation asks for one further update.
        viewport->Update();
        viewport->Update();
    }
    void Show(int w, int h)
    {
        viewport->Resize(w, h, 0, 0);
        Settle();
    }
    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<Viewport> viewport;
};
