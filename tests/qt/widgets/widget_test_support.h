#pragma once

#include "qt/widgets/dpi_manager.h"

#include <QApplication>
#include <QStyleFactory>

// The DPI manager is process-wide: each test that changes it puts 96 dpi and multiplier 1 back.
struct DpiScope {
    explicit DpiScope(float multiplier = 1.0f, float dpi = 96.0f)
    {
        DpiManager::Instance().SetDpi(dpi);
        DpiManager::Instance().SetMultiplier(multiplier);
    }
    ~DpiScope()
    {
        DpiManager::Instance().SetDpi(96.0f);
        DpiManager::Instance().SetMultiplier(1.0f);
    }
};

// Sizes that come from the style are measured under Fusion, whatever the machine's default.
inline void use_fusion_style()
{
    static bool done = false;
    if (!done)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    done = true;
}
